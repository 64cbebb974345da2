#include "Application.h"

#include "SystemError.h"

#include <QMessageBox>

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    QString what;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The text may come from the C library, in the locale's code set.
        what = QString::fromStdString(verbalint::SystemTextToUtf8(e.what()));
    } catch (...) {
        what = QStringLiteral("未知错误");
    }
    ShowError(what);
    return false;
}

void Application::ShowError(const QString& text)
{
    QMessageBox::critical(nullptr, applicationName(), text, QMessageBox::Close);
}
