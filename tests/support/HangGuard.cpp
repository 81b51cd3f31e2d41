#include "support/HangGuard.h"

#include <QJsonDocument>
#include <QJsonObject>

::testing::AssertionResult stoppedByNoTimeLimit(const QVariantMap& answer)
{
    // Only a limit of time makes an answer depend on the machine's load; the
    // engine's limits of counted work answer the same on any machine.
    static const char* const kLimitWords[] = {"time limit"};
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(answer)).toJson());
    for (const char* word : kLimitWords) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return ::testing::AssertionFailure() << "the answer names a limit: " << word;
    }
    return ::testing::AssertionSuccess();
}
