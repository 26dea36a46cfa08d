// What every wizard page offers the frame.
#pragma once

#include <QWidget>

class TWizardPage : public QWidget {
public:
    using QWidget::QWidget;
    // bLeave false: the page is entered and fills itself (the result is not used).
    // bLeave true: the page is left forward; it takes its values and may refuse the
    // move (false), after saying why.
    virtual bool UpdatePageData(bool bLeave) = 0;
};
