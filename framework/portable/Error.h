#pragma once
// The error type of the program: an exception that carries a message text for the user.
// An error that no handler catches reaches the application's top-level handler, which shows
// the message in an error box and keeps the program on the page it was on.
#include <exception>
#include <string>

class EError : public std::exception {
public:
    explicit EError(std::wstring message) : FMessage(std::move(message)) {}
    const std::wstring& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return "EError (see Message())"; }

private:
    std::wstring FMessage;
};

// Kinds of errors that callers tell apart; the message is what the user sees.
class EFOpenError : public EError { using EError::EError; };      // a file cannot be opened
class EFCreateError : public EError { using EError::EError; };    // a file cannot be created
class EInOutError : public EError { using EError::EError; };      // reading or writing failed
class EListError : public EError { using EError::EError; };       // list index out of bounds
class EConvertError : public EError { using EError::EError; };    // text is not a number
class ERangeError : public EError { using EError::EError; };      // value out of range
class EOverflowError : public EError { using EError::EError; };   // value too large
class EOleError : public EError { using EError::EError; };        // a COM call failed
