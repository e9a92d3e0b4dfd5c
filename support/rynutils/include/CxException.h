/* SPDX-License-Identifier: MIT */
/**
 * @file CxException.h
 * @brief rynutils: the exception base class of the platform.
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

/**
 * @ingroup pairset_support
 * @brief Marks an exported declaration of rynutils. Define RYNUTILS_STATIC
 * when linking the static library on Windows.
 */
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

/**
 * @ingroup pairset_support
 * @brief The exception base class: a code and a list of message arguments.
 *
 * The message is the template that convertCodeToString() of the most
 * derived class gives for the code, rendered with the arguments. An object
 * is a value: copy it, throw it by value. Not safe to change from two
 * threads at once.
 */
class RYNUTILS_API CxException {
public:
    /** @brief Code 0, no arguments: the state that deepCopy later fills. */
    CxException();
    /** @brief An exception with code and no arguments.
     *  @param code  The code. */
    explicit CxException(int code);
    /** @brief A copy: the same code and arguments.
     *  @param other  The exception to copy. */
    CxException(const CxException& other);
    /** @brief Takes over other's code and arguments.
     *  @param other  The exception to copy.
     *  @return This object. */
    CxException& operator=(const CxException& other);

    /** @brief Makes this object a full copy of other (code and arguments); returns it.
     *  @param other  The exception to copy.
     *  @return This object. */
    CxException& deepCopy(const CxException& other);

    /** @brief Append one message argument; return this object so calls chain.
     *  @param argument  The argument.
     *  @return This object.
     *  @throws std::bad_alloc without memory for the argument. */
    CxException& with(const std::wstring& argument);
    /**
     * @brief Appends one narrow message argument, decoded to wide text.
     *
     * Narrow text is decoded with the C library's multibyte rules of the
     * current LC_CTYPE locale; ASCII passes unchanged in every locale. A byte
     * the locale cannot decode becomes the character of the same number
     * (U+0000 to U+00FF), so nothing is dropped. A null pointer appends an
     * empty argument, keeping the later arguments in their places.
     *
     * @param argument  Zero-terminated narrow text, or null.
     * @return This object.
     * @throws std::bad_alloc without memory for the argument.
     */
    CxException& with(const char* argument);

protected:
    /**
     * @brief Renders a message template with the arguments.
     *
     * Renders messageTemplate: "$n" (n = 1, 2, ...) becomes the n-th
     * argument. "$" not followed by a digit, and "$n" without an n-th
     * argument, stay as they are. If showUnusedArguments is true, every
     * argument that no placeholder named is appended after the text, the
     * first after ": ", each further one after "; ".
     *
     * @param messageTemplate      The template.
     * @param showUnusedArguments  Whether to append the arguments no
     *                             placeholder named.
     * @return The rendered message.
     */
    virtual std::wstring asString(std::wstring messageTemplate, bool showUnusedArguments) const;

public:
    /** @brief The message: the template of convertCodeToString for the code, rendered
     *  with every argument shown.
     *  @return The message. */
    virtual std::wstring asString() const;
    /** @brief The message template for code.
     *
     * This base class knows no codes and
     * answers "Exception code 0x0000ABCD" (eight upper-case hex digits).
     * @param code  The code.
     * @return The template. */
    virtual std::wstring convertCodeToString(int code) const;
    /** @brief A copy on the heap, owned by the caller, deleted through this class.
     *  @return The copy. */
    virtual CxException* clone() const;

    /** @brief Virtual, and declared after the four operations above so that their
     *  slots keep their order: clones are deleted through this class. */
    virtual ~CxException();

private:
    int code_;
    std::vector<std::wstring> arguments_;
};

#endif
