/*
 * Builds the property list in memory as one string, front to back: keywords, events, albums, then
 * the picture records. The sections are tied together only by numbers computed from the loop
 * counters, so a change to one numbering has to be made in the others too. Nothing is random, so
 * the same two arguments give the same bytes.
 */
#pragma once

// The iPhoto library property list the benchmarks read: pictures in events
// of 500, a master album "Library" of all of them and albums of 50 pictures,
// each picture with a caption, a rating, a date, paths and one keyword.

#include <QByteArray>

#include <algorithm>
#include <string>

constexpr int kAlbumSize = 50;

// albums counts the master album, so 1 gives the master alone and 0 gives none. With more than one
// album, pictures must be above zero, because the smaller albums take their keys modulo it.
inline QByteArray generateLibrary(int pictures, int albums)
{
    std::string xml;
    // A size estimate that spares regrowing the string; a low guess costs only reallocations, as
    // appending still grows it.
    xml.reserve(size_t(pictures) * 720 + size_t(albums) * kAlbumSize * 40);
    auto add = [&xml](const std::string &text) { xml += text; };
    add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n");
    add("\t<key>Application Version</key>\n\t<string>6.0.5</string>\n");
    add("\t<key>List of Keywords</key>\n\t<dict>\n");
    // These 20 ids are the ones the pictures refer to by i % 20 + 1 below.
    for (int k = 1; k <= 20; ++k)
        add("\t\t<key>" + std::to_string(k) + "</key>\n\t\t<string>Keyword " + std::to_string(k) + "</string>\n");
    add("\t</dict>\n\t<key>List of Rolls</key>\n\t<array>\n");
    // At least one event is written, even for fewer than 500 pictures: 20 pictures give one event
    // with keys 100 to 119.
    const int rolls = std::max(1, pictures / 500);
    for (int r = 0; r < rolls; ++r) {
        add("\t\t<dict>\n\t\t\t<key>RollID</key>\n\t\t\t<integer>" + std::to_string(r + 1)
            + "</integer>\n\t\t\t<key>RollName</key>\n\t\t\t<string>Event " + std::to_string(r + 1)
            + "</string>\n\t\t\t<key>PhotoCount</key>\n\t\t\t<integer>500</integer>\n\t\t\t<key>KeyList</key>\n\t\t\t<array>\n");
        for (int i = r * 500; i < std::min(pictures, (r + 1) * 500); ++i)
            add("\t\t\t\t<string>" + std::to_string(100 + i) + "</string>\n");
        add("\t\t\t</array>\n\t\t</dict>\n");
    }
    add("\t</array>\n\t<key>List of Albums</key>\n\t<array>\n");
    for (int a = 0; a < albums; ++a) {
        const bool master = a == 0;
        const int count = master ? pictures : kAlbumSize;
        add("\t\t<dict>\n\t\t\t<key>AlbumId</key>\n\t\t\t<integer>" + std::to_string(a + 1)
            + "</integer>\n\t\t\t<key>AlbumName</key>\n\t\t\t<string>" + (master ? std::string("Library") : "Album " + std::to_string(a))
            + "</string>\n\t\t\t<key>Album Type</key>\n\t\t\t<string>" + (master ? "99" : "Regular") + "</string>\n"
            + (master ? "\t\t\t<key>Master</key>\n\t\t\t<true/>\n" : "")
            + "\t\t\t<key>PhotoCount</key>\n\t\t\t<integer>" + std::to_string(count)
            + "</integer>\n\t\t\t<key>KeyList</key>\n\t\t\t<array>\n");
        // Smaller albums take consecutive runs that wrap at the end: with 120 pictures, album
        // index 2 starts at 100, lists pictures 100 to 119, then 0 to 29.
        for (int i = 0; i < count; ++i)
            add("\t\t\t\t<string>" + std::to_string(100 + (master ? i : (a * kAlbumSize + i) % pictures)) + "</string>\n");
        add("\t\t\t</array>\n\t\t</dict>\n");
    }
    add("\t</array>\n\t<key>Master Image List</key>\n\t<dict>\n");
    for (int i = 0; i < pictures; ++i) {
        const std::string n = std::to_string(i);
        const std::string roll = std::to_string(i / 500 + 1);
        // The key, 100 + i, must match the key lists above. Picture 27 gets key 127, rating 3,
        // keyword 8 and date 250000027.
        add("\t\t<key>" + std::to_string(100 + i) + "</key>\n\t\t<dict>\n"
            "\t\t\t<key>MediaType</key>\n\t\t\t<string>Image</string>\n"
            "\t\t\t<key>Caption</key>\n\t\t\t<string>IMG_" + n + "</string>\n"
            "\t\t\t<key>Comment</key>\n\t\t\t<string></string>\n"
            "\t\t\t<key>Rating</key>\n\t\t\t<integer>" + std::to_string(i % 6) + "</integer>\n"
            "\t\t\t<key>DateAsTimerInterval</key>\n\t\t\t<real>" + std::to_string(250000000 + i) + ".000000</real>\n"
            "\t\t\t<key>ModDateAsTimerInterval</key>\n\t\t\t<real>" + std::to_string(250000000 + i) + ".000000</real>\n"
            "\t\t\t<key>ImagePath</key>\n\t\t\t<string>/Users/anna/Pictures/iPhoto Library/Originals/2008/Event " + roll + "/IMG_" + n + ".JPG</string>\n"
            "\t\t\t<key>ThumbPath</key>\n\t\t\t<string>/Users/anna/Pictures/iPhoto Library/Data/2008/Event " + roll + "/IMG_" + n + ".jpg</string>\n"
            "\t\t\t<key>Keywords</key>\n\t\t\t<array>\n\t\t\t\t<string>" + std::to_string(i % 20 + 1) + "</string>\n\t\t\t</array>\n"
            "\t\t</dict>\n");
    }
    add("\t</dict>\n</dict>\n</plist>\n");
    // The constructor copies the bytes, so the result outlives the local string; until the return
    // both are in memory.
    return QByteArray(xml.data(), qsizetype(xml.size()));
}
