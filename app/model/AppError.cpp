/*
 * Stores both texts and encodes the message once, so what() can return a pointer that lasts as
 * long as the error.
 */
#include "model/AppError.h"

namespace corvalt::app {

AppError::AppError(QString message, QString description)
    : m_message(std::move(message)), m_description(std::move(description)),
      m_what(m_message.toUtf8())
{}

} // namespace corvalt::app
