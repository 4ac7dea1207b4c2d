#pragma once

class BRDElement;

// Pairs of picture frames of which the first mirrors its effects onto the
// second: masters carry the "tag" "512", followers "256", paired by their
// order below the element. Main thread.
namespace synchronizedpictureelements {

// Connects the n-th master to the n-th follower; false when nothing was
// connected (no masters, no followers, or their counts differ).
bool enableSynchronizedPictureElements(BRDElement &element);
// Disconnects every connected frame below the element.
void disableSynchronizedPictureElements(BRDElement &element);

} // namespace synchronizedpictureelements
