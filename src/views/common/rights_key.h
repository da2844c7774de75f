#pragma once

#include <QString>

class QLabel;
class QWidget;

// The line a screen shows above its work when the operator lacks some of its
// rights: which actions are not offered, and why.
QLabel* make_rights_key(const QString& text, QWidget* parent);
