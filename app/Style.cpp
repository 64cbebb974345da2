#include "Style.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

bool ApplyStyle(QApplication& app, const QString& name)
{
    QFile file(QStringLiteral(":/styles/") + name.toLower() + QStringLiteral(".qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QString sheet = QString::fromUtf8(file.readAll());
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setStyleSheet(sheet);
    return true;
}
