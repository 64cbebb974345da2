#include "Application.h"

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
        what = QString::fromLocal8Bit(e.what());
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
