#pragma once

// Helpers of the item-model tests: a QAbstractItemModelTester whose warnings fail the running test,
// and a fresh session per case.

#include "commonui/commonui.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace modeltest {

// Watches a model with QAbstractItemModelTester in its warning mode for as long as it lives; every
// warning of the tester becomes a test failure.
class CheckedModel
{
public:
    explicit CheckedModel(QAbstractItemModel* model)
    {
        // One handler serves every tester alive at once; it forwards other messages to the handler
        // that was installed before the first of them.
        if (s_depth++ == 0) s_outer = qInstallMessageHandler(&CheckedModel::handler);
        m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~CheckedModel()
    {
        m_tester.reset();
        if (--s_depth == 0) qInstallMessageHandler(s_outer);
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "qt.modeltest" && type >= QtWarningMsg)
            ADD_FAILURE() << "model tester: " << message.toStdString();
        else if (s_outer)
            s_outer(type, context, message);
    }
    static inline int s_depth = 0;
    static inline QtMessageHandler s_outer = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

inline void newSession()
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
}

} // namespace modeltest
