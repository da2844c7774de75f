#pragma once

#include "database/connection.h"

// A ledger too long to read on the window's thread: 60,000 sale rows over
// 60 days, each row newer than the one before, and among the oldest a few adjustments whose notes
// alone hold "Spilt" or "Recount". A product named "Crate" has rows too.
inline void fill_long_ledger()
{
    get_db_session([](Session& s) {
        s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, discount, "
               "stock_qty, min_stock_alert) VALUES (900, 'Crate', 1, 2, 0, 0, 5, 5)");
        s.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999) "
               "INSERT INTO stock_history (product_id, quantity_changed, change_type, "
               "reference_id, notes, created_at) SELECT CASE WHEN i % 500 = 7 THEN 900 ELSE "
               "1 + i % 5 END, -1, 'Sale', printf('INV-%06d', i), printf('Sold via Invoice "
               "INV-%06d', i), printf('2024-%02d-%02d %02d:%02d:00', 1 + (i / 1000) / 28, "
               "1 + (i / 1000) % 28, (i % 1000) / 60, i % 60) FROM n");
        // Old adjustments: 3 spilt, 150 recounts, all before the sales.
        s.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 152) "
               "INSERT INTO stock_history (product_id, quantity_changed, change_type, notes, "
               "reason, created_at) SELECT 2, -1, 'Manual Adjustment', CASE WHEN i < 3 THEN "
               "'Spilt on the floor' ELSE 'Recount' END, 'Damaged', "
               "printf('2023-12-%02d 10:%02d:00', 1 + i % 28, i % 60) FROM n");
    });
}
