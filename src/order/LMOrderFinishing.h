#pragma once

class QWidget;

// The wizard's last steps, which the summary page and the upload build on
// the wizard's pages: told when their step is entered. Main thread only.
class LMOrderFinishing
{
public:
    virtual ~LMOrderFinishing() = default;
    // Builds the summary and answers its page; null refuses the step (the
    // wizard stays on the page it shows).
    virtual QWidget *configureOverview() = 0;
    // Sends or burns the order.
    virtual void uploadAndOrder() = 0;
};
