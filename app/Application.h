// The application object. An error that escapes a window's handler is shown
// in an error box titled with the program's name, and the program goes on,
// instead of ending it. Under a Chinese locale Qt's own texts (the buttons
// of message boxes and dialogs) are in Chinese too, from Qt's translations.
#pragma once

#include <QApplication>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The program's error box: the text, titled with the program's name,
    // with one Close button.
    static void ShowError(const QString& text);
};
