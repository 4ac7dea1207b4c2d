#pragma once

#include <QString>

#include <memory>

class QLineEdit;
class QWidget;
class UserDefaults;

// A diagnostic window over the maker's shared defaults domain: a tester edits
// the test scenario name there, and every edit is written at once. Main thread.
class LMTestWindowController
{
public:
    static inline const QString TestScenarioNameKey = QStringLiteral("LMTestScenarioName");
    static inline const QString TestKey = QStringLiteral("test");

    LMTestWindowController();
    ~LMTestWindowController();

    QWidget *window() const;
    void showWindow();

    // Instrumentation is not available; both only say so on the console.
    void beginInstrumentation();
    void endInstrumentation();

private:
    void windowDidLoad();
    void loadWindow();
    void bindField(QLineEdit *field, const QString &key);

    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<QWidget> m_window;
};
