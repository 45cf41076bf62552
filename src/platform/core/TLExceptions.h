// Exception classes of the program. Subsystem failures throw these; callers
// catch by the base class and show Message().
#pragma once

#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }
    // The class name callers write into logs, as the exception log shows it.
    virtual const char *ClassName() const { return "Exception"; }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define TL_DECLARE_EXCEPTION(Name, Base)                                     \
    class Name : public Base                                                 \
    {                                                                        \
    public:                                                                  \
        using Base::Base;                                                    \
        const char *ClassName() const override { return #Name; }             \
    };

// A failed operating-system call; ErrorCode() is the errno value.
class EOSError : public Exception
{
public:
    EOSError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    const char *ClassName() const override { return "EOSError"; }
    // Raises the error of the last failed call (errno), with its system text.
    [[noreturn]] static void RaiseLastOSError();
    [[noreturn]] static void Raise(int errorCode);

private:
    int FErrorCode;
};

TL_DECLARE_EXCEPTION(EStreamError, Exception)
TL_DECLARE_EXCEPTION(EFOpenError, EStreamError)
TL_DECLARE_EXCEPTION(EReadError, EStreamError)
TL_DECLARE_EXCEPTION(EWriteError, EStreamError)
// A broken precondition of a caller (a programming error), raised with its text.
TL_DECLARE_EXCEPTION(EAssertionFailed, Exception)
// An index outside a list's bounds.
TL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, Exception)
