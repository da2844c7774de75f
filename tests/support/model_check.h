#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>

// Holds `model` to the item-model contract for as long as it lives: the rules
// are checked now (the checker fetches more once, walks every index and reads
// the first row) and again on every reset, insertion and change the model
// announces; a broken rule fails the running test.
//
// After that the checker only watches: the test's own scrolling and fetching
// page the model. Qt's checker would otherwise fetch from its modelReset
// handler before it has noted that the reset ended, and report the rows it
// fetched itself as inserted during the reset.
inline void check_model(QAbstractItemModel* model)
{
    auto* tester = new QAbstractItemModelTester(
        model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
    tester->setUseFetchMore(false);
}
