#pragma once

#include "screen_view.h"

// Stands in for a screen that is not built yet: an empty page with its name.
class PlaceholderView final : public ScreenView
{
    Q_OBJECT

public:
    PlaceholderView(const QString& name, QWidget* parent);
};
