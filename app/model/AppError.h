#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace corvalt::app {

// Every error the app's engine bridge throws: a message for the user and a plain
// description (the error's case and payload) for the inspector's summary.
class AppError : public std::exception {
public:
    AppError(QString message, QString description);

    const QString& message() const { return m_message; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_description;
    QByteArray m_what;
};

} // namespace corvalt::app
