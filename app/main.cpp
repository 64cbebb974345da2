// The program's entry point: one copy per user, the application set-up, the
// main window and the message loop.
#include "Application.h"
#include "CheckSession.h"
#include "SingleInstance.h"
#include "Style.h"
#include "Unit1.h"
#include "UserSettings.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

const QString kAppName = QString::fromUtf8(verbalint::window::kAppName);

}  // namespace

int main(int argc, char** argv)
{
    SingleInstance instance;
    const SingleInstance::Folder folder = SingleInstance::RuntimeFolder();
    const auto outcome = instance.Acquire(folder, kAppName.toStdString());
    if (outcome == SingleInstance::Outcome::AlreadyRunning) {
        // A file given ("Open with") goes to the running copy, which checks
        // it; without one the running copy goes on undisturbed.
        if (argc > 1 && argv[1][0] != '\0') {
            std::string path = argv[1];
            if (path.front() != '/') {
                if (char* here = ::getcwd(nullptr, 0)) {
                    path = std::string(here) + "/" + path;
                    std::free(here);
                }
            }
            SingleInstance::HandOver(folder.path, kAppName.toStdString(), path);
        }
        return 0;
    }

    Application app(argc, argv);
    QApplication::setApplicationName(kAppName);
    QApplication::setApplicationVersion(QString::fromUtf8(verbalint::window::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.verbalint.Verbalint"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/verbalint.png")));

    if (outcome == SingleInstance::Outcome::Failed) {
        // Without the lock another copy could be running; say so rather than
        // vanish without a word.
        Application::ShowError(QStringLiteral("无法确认 Verbalint 是否已在运行：无法锁定文件 %1（%2）。")
                      .arg(QFile::decodeName(instance.path().c_str()),
                           QString::fromStdString(instance.error())));
        return 1;
    }

    if (!ApplyStyle(app, QStringLiteral("Luna"))) {
        Application::ShowError(QStringLiteral("找不到界面样式“Luna”。"));
    }

    int status = 0;
    {
        TForm1 form;
        // A file handed over by the desktop ("Open with") goes into the
        // file field, ready to check.
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1) form.LabeledEdit1->setText(args.at(1));
        // Files later starts hand over are checked here, one by one.
        std::unique_ptr<QSocketNotifier> handed;
        if (const int listening = instance.Listen(); listening >= 0) {
            handed = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
            QObject::connect(handed.get(), &QSocketNotifier::activated, &form, [&instance, &form] {
                const std::string path = instance.Receive();
                if (!path.empty()) form.OpenHanded(QFile::decodeName(QByteArray::fromStdString(path)));
            });
        }
        form.show();
        status = app.exec();
    }
    // The window is gone and its checks were told to stop. One stuck in a
    // slow read is not waited for, nor the settings page's reading of long
    // lists: the program ends now all the same.
    if (!verbalint::window::CheckSession::WaitForAll(std::chrono::milliseconds(500)) ||
        !verbalint::window::SettingsPage::WaitForAll(std::chrono::milliseconds(0))) {
        ::_exit(status);
    }
    return status;
}
