#pragma once

#include <QString>
#include <stdexcept>

namespace lyr {

// Base of every failure the domain names. One handler can show any of them:
// what() is the exact user-visible message (UTF-8), className() the name of
// the failure's class as the service tools report it.
class LyrError : public std::runtime_error
{
public:
    explicit LyrError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromUtf8(what()); }
    virtual const char *className() const { return "LyrError"; }
};

// A failed call of the operating system (open, read, poll, rename, ...).
// Kept apart from the domain's own families so callers can tell a vanished
// device from a protocol fault.
class OSError : public LyrError
{
public:
    OSError(const QString &message, int errorNumber)
        : LyrError(message)
        , m_errorNumber(errorNumber)
    {}
    int errorNumber() const { return m_errorNumber; }
    const char *className() const override { return "OSError"; }

    // "<what>: <strerror(errno)>" for the current errno.
    static OSError fromErrno(const QString &what);
    static OSError fromErrno(const QString &what, int errorNumber);

private:
    int m_errorNumber;
};

} // namespace lyr

// Declares an error class with a fixed class name; use in headers.
#define LYR_DECLARE_ERROR(Name, Base)                                                              \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char *className() const override { return #Name; }                                   \
    }
