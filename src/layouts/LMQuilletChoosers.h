#pragma once

#include "designer/BRDElement.h"
#include "layouts/QuilletController.h"

class LMResourceManager;

// The three automatic layout choosers of an open photo book (single-sided,
// double-sided and cover sides), fed from the book's layout package. The
// book editor owns one; the designer and auto fill ask it which chooser
// lays a printed side out. Main thread.
class LMQuilletChoosers
{
public:
    static constexpr int DoubleSidedLayoutTag = 4;

    // The automatic set, else the plain set with a warning; values tagged
    // double-sided go to the double-sided chooser, the rest to the
    // single-sided one; the cover chooser takes the cover set only when
    // double-sided values exist, and is left as it was otherwise.
    void feedFromResourceManager(const LMResourceManager &manager);

    QuilletController &singlePageController() { return m_single; }
    QuilletController &doublePageController() { return m_double; }
    QuilletController &coverController() { return m_cover; }

    // The cover chooser for a side of the cover, the double-sided one for a
    // double-sided side, else the single-sided one.
    QuilletController &quilletControllerForPrintDef(const BRDElementPtr &printDefinition);

private:
    QuilletController m_single;
    QuilletController m_double;
    QuilletController m_cover;
};
