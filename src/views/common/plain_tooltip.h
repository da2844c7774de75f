#pragma once

#include <QString>

// A tooltip that shows `text` exactly as it is written. Qt shows a tooltip as
// rich text when it looks like markup, so a product named "<b>Bold</b>" would
// show as a bold "Bold": such text is escaped, its spaces and line breaks
// kept. Every tooltip of store text goes through this.
QString plain_tooltip(const QString& text);
