// The program's visual style: a light-blue desktop look kept as a Qt style
// sheet among the program's resources.
#pragma once

#include <QString>

class QApplication;

// Applies the style named name (resource :/styles/NAME.qss, lower case) over
// the Fusion base style. Returns false when there is no such style.
bool ApplyStyle(QApplication& app, const QString& name);
