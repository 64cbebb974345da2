// Help for tests of the Qt windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace verbalint::test {

// Runs check on the modal window that opens next, once it is up. The check
// must close it.
inline void OnNextModal(std::function<void(QWidget*)> check)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            if (++*tries < 500) return;
            ADD_FAILURE() << "no modal window opened";
            timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        check(modal);
        if (modal->isVisible()) modal->close();  // never leave a test hanging
    });
    timer->start(10);
}

}  // namespace verbalint::test
