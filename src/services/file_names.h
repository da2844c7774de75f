#pragma once

#include <QString>

// A piece of a file name made from data (a code, an invoice number): every
// character that may not stand in a file name on some system (\ / : * ? " < > |,
// control characters) and the per-cent sign itself become "%" and the two
// upper-case hex digits of each UTF-8 byte. Distinct texts give distinct
// names, and the result never reaches outside its folder.
QString safe_file_part(const QString& text);
