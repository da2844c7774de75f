#pragma once

class QHeaderView;
class QString;

// Column widths a person has set on a table, kept between visits and runs.
// They describe how this PC shows a screen, not the shop: they live in a
// small file of their own in the data folder, never in the store.
namespace header_state {

// Puts back what save() kept under `key`; false when nothing fits this
// header (none kept, or kept for another number of columns).
bool restore(QHeaderView* header, const QString& key);

void save(const QHeaderView* header, const QString& key);

} // namespace header_state
