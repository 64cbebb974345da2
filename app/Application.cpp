#include "Application.h"

#include "SystemError.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Debian ships them in qt6-translations-l10n; without them the texts
    // stay English, and nothing else changes.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    } else {
        delete translator;
    }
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
