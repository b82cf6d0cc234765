#pragma once
// The one exception type of the program: it carries a message meant for the user, in Spanish,
// and is shown as it stands by whoever catches it (an error box, or a store message).

#include <QString>
#include <exception>

class PlumarkError : public std::exception
{
public:
    explicit PlumarkError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that does not convert to the number or boolean asked for. Its message names the text.
class ConvertError : public PlumarkError
{
public:
    using PlumarkError::PlumarkError;
};
