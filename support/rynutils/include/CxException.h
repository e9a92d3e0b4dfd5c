/*
 * rynutils: the exception base class of the platform.
 *
 * An exception carries an integer code and a list of message arguments. Its
 * message is a template that the most derived class gives for the code, with
 * "$1", "$2", ... replaced by the arguments in the order they were added.
 *
 * Message templates and arguments are wide strings (std::wstring): they are
 * messages for people, not stored text.
 */
#ifndef RYNUTILS_CXEXCEPTION_H
#define RYNUTILS_CXEXCEPTION_H

#include <string>
#include <vector>

/* RYNUTILS_STATIC: built as a static library, which neither exports nor imports. */
#if defined(_WIN32)
#  if defined(RYNUTILS_STATIC)
#    define RYNUTILS_API
#  elif defined(RYNUTILS_BUILDING_LIBRARY)
#    define RYNUTILS_API __declspec(dllexport)
#  else
#    define RYNUTILS_API __declspec(dllimport)
#  endif
#else
#  define RYNUTILS_API __attribute__((visibility("default")))
#endif

class RYNUTILS_API CxException {
public:
    /* Code 0, no arguments: the state that deepCopy later fills. */
    CxException();
    explicit CxException(int code);
    CxException(const CxException& other);
    CxException& operator=(const CxException& other);

    /* Makes this object a full copy of other (code and arguments); returns it. */
    CxException& deepCopy(const CxException& other);

    /* Append one message argument; return this object so calls chain. */
    CxException& with(const std::wstring& argument);
    /*
     * Narrow text is decoded with the C library's multibyte rules of the
     * current LC_CTYPE locale; ASCII passes unchanged in every locale. A byte
     * the locale cannot decode becomes the character of the same number
     * (U+0000 to U+00FF), so nothing is dropped. A null pointer appends an
     * empty argument, keeping the later arguments in their places.
     */
    CxException& with(const char* argument);

protected:
    /*
     * Renders messageTemplate: "$n" (n = 1, 2, ...) becomes the n-th
     * argument. "$" not followed by a digit, and "$n" without an n-th
     * argument, stay as they are. If showUnusedArguments is true, every
     * argument that no placeholder named is appended after the text, the
     * first after ": ", each further one after "; ".
     */
    virtual std::wstring asString(std::wstring messageTemplate, bool showUnusedArguments) const;

public:
    /* The message: the template of convertCodeToString for the code, rendered
       with every argument shown. */
    virtual std::wstring asString() const;
    /* The message template for code. This base class knows no codes and
       answers "Exception code 0x0000ABCD" (eight upper-case hex digits). */
    virtual std::wstring convertCodeToString(int code) const;
    /* A copy on the heap, owned by the caller, deleted through this class. */
    virtual CxException* clone() const;

    /* Virtual, and declared after the four operations above so that their
       slots keep their order: clones are deleted through this class. */
    virtual ~CxException();

private:
    int code_;
    std::vector<std::wstring> arguments_;
};

#endif
