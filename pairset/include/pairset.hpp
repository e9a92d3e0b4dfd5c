// SPDX-License-Identifier: MIT
/**
 * @file pairset.hpp
 * @brief pairset: the C++ object layer.
 *
 *  - KVSetException: the one exception type; every failing call below throws
 *    it by value, naming the action, the key concerned (0 if none) and the
 *    CTerror. Lack of memory is CT_errorNoMemory like any other failure.
 *  - KVSet: one set handle, owned or borrowed; a range-for over its
 *    pairs (KVSetPair) and its memory image.
 *  - rynMakeCallOptionaArgs: the optional arguments of an outbound call,
 *    with defaults, range checks and a final validation.
 *
 * Stored text is 16-bit (CTchar, which is wchar_t on Windows). Overloads
 * taking std::wstring convert the platform's wchar_t text, so they serve
 * where wchar_t is 32 bits too. None of these objects has a lock: use one
 * object from one thread at a time.
 */
/**
 * @defgroup pairset_objects KVSet and KVSetException
 * @brief The C++ object layer: one set handle owned or borrowed, and the
 * exception every failing call throws.
 *
 * Every member that fails throws a KVSetException by value, carrying an
 * action (what was attempted), the key concerned (0 when none) and the
 * CTerror of the failing operation. Destructors and the KVSet copy
 * constructor never throw. The objects have no lock: use one object from
 * one thread at a time; two objects on one set follow the thread rules of
 * the C interface (pairset.h).
 */
/**
 * @defgroup pairset_makecall Make-call option set
 * @brief rynMakeCallOptionaArgs: the optional arguments of an outbound
 * call, with defaults, range checks and a final validation.
 */
/**
 * @defgroup pairset_support Support libraries
 * @brief The exception base classes and the symbol names that the object
 * layer builds on (headers CxException.h, CxS100Exception.h, lexicon.h).
 */

#ifndef PAIRSET_HPP
#define PAIRSET_HPP

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "CxS100Exception.h"
#include "pairset.h"

/**
 * @ingroup pairset_objects
 * @brief The exception of the object layer: an action, a key and a CTerror.
 *
 * Its message (asString()) is
 * "Unable to <action> <key name> - <error name>", the names being the S.100
 * names of lexicon.h (a table name, or "0x" and eight hexadecimal digits),
 * followed by any argument a thrower appended with with() (the make-call
 * option set appends its reason after ": "). A throw with key 0 and error
 * 0 names both as CT_statusOK:
 * "Unable to DESTROY CT_statusOK - CT_statusOK" is KVSet::read on an object
 * without a set.
 */
class PAIRSET_API KVSetException : public CxS100Exception {
public:
    /** @brief What was attempted; the word the message shows. */
    enum Action : int {
        CREATE = 0,  ///< Creating a set ("CREATE").
        SET = 1,  ///< Every put ("SET").
        GET = 2,  ///< Every get ("GET").
        DESTROY = 3,  ///< Destroying a set ("DESTROY").
        COPY = 4,  ///< Copying a set ("COPY").
        READ = 5,  ///< Reading a file ("READ").
        WRITE = 6  ///< Writing a file ("WRITE").
    };

    /**
     * @brief An exception for a failed action.
     *
     * error is the CTerror that the failing operation wrote, a fixed CTerror
     * chosen by the thrower, or 0 where no operation failed. The message is
     * "Unable to <action> <key name> - <error name>", followed by any
     * argument a thrower appends with with(). Without memory for the texts
     * of the message the exception is still made, with its code.
     *
     * @param action  What was attempted.
     * @param key     The key concerned; 0 when none.
     * @param error   The CTerror, or 0.
     */
    KVSetException(Action action, unsigned int key, unsigned int error);

    /**
     * @brief The message template: "Unable to $1 $2 - " and the S.100 name of code.
     * @param code  The error code whose name ends the template.
     * @return The template; $1 is the action, $2 the key's name.
     */
    std::wstring convertCodeToString(int code) const override;
    /**
     * @brief A copy on the heap, owned by the caller.
     * @return The copy, to be deleted through CxException.
     */
    CxException* clone() const override;

private:
    KVSetException() = default;
};

/** @ingroup pairset_objects
 *  @brief The range structure of KVSet's range calls: lower bound, then upper. */
typedef CTirange struct_Irange;

/** @ingroup pairset_objects
 *  @brief A mode value as KVSet stores it; any other 32-bit value may come back. */
enum e_OperationModes : CTmode { OperationModeAsync = CT_modeAsync /**< Asynchronous (0). */, OperationModeSync = CT_modeSync /**< Synchronous (1). */ };

class KVSet;

/**
 * @ingroup pairset_objects
 * @brief One pair of a set met in a range-for over a KVSet: its key, its
 * type and its element count; the value is read through the set.
 *
 * Read the value with the typed get of its type on set(), for example
 * `pair.set().getInt(pair.key())` for VT_Int. The object is a view: it
 * stays valid as long as the KVSet it came from, and it says nothing more
 * once the pair is replaced or removed.
 */
class KVSetPair {
public:
    /** @brief The pair's key. @return The symbol. */
    unsigned int key() const { return key_; }
    /** @brief The pair's type code (KvsType: VT_Int, VT_String, ...).
     *  @return The code. */
    int type() const { return type_; }
    /** @brief Elements of the value: 1 for scalars, texts and nested sets,
     *  2 for a range, the element count of an array. @return The count. */
    int count() const { return count_; }
    /** @brief The object walked; its typed gets read the value.
     *  @return The KVSet the range-for runs over. */
    const KVSet& set() const { return *set_; }

private:
    friend class KVSetPairIterator;
    const KVSet* set_ = nullptr;
    unsigned int key_ = 0;
    int type_ = 0;
    int count_ = 0;
};

/**
 * @ingroup pairset_objects
 * @brief Steps through the pairs of a KVSet in their order, for a
 * range-for (an input iterator).
 *
 * Each step moves the set's walk cursor (as CTkvs_GetNext does) from the
 * pair the iterator stands on, so loops over one set may nest, and a C walk
 * of the same set meanwhile is disturbed. A put of a new key during the
 * loop appends a pair the loop will meet; removing the pair the iterator
 * stands on makes the next step throw. Takes no lock: as for CTkvs_GetNext,
 * no other thread may walk or change the set during the loop.
 */
class KVSetPairIterator {
public:
    /** @brief Input iterator. */
    using iterator_category = std::input_iterator_tag;
    /** @brief What a step yields. */
    using value_type = KVSetPair;
    /** @brief Distance between two iterators (unused). */
    using difference_type = std::ptrdiff_t;
    /** @brief Pointer to the pair. */
    using pointer = const KVSetPair*;
    /** @brief Reference to the pair. */
    using reference = const KVSetPair&;

    /** @brief The end of every set. */
    KVSetPairIterator() = default;
    /**
     * @brief The first pair of the set (the end for an object without a set).
     * @param set  The object to walk; it must outlive the iterator.
     * @throws KVSetException (GET, 0, CT_errorBadKVS) when the object's
     *         handle names no live set.
     */
    explicit KVSetPairIterator(const KVSet& set);

    /** @brief The pair stepped to. @return The pair; not at the end. */
    reference operator*() const { return pair_; }
    /** @brief The pair stepped to. @return Its address; not at the end. */
    pointer operator->() const { return &pair_; }
    /**
     * @brief Steps to the next pair, or to the end after the last.
     * @return This iterator.
     * @throws KVSetException (GET, key, error) when the pair stood on is
     *         gone (CT_errorKeyAbsent) or the set is (CT_errorBadKVS).
     */
    KVSetPairIterator& operator++() {
        advance(pair_.key_);
        return *this;
    }
    /** @brief Whether both are at the end, or at the same pair of one object.
     *  @param other  The iterator to compare with. @return True when equal. */
    bool operator==(const KVSetPairIterator& other) const {
        return pair_.set_ == other.pair_.set_ && (pair_.set_ == nullptr || pair_.key_ == other.pair_.key_);
    }
    /** @brief The opposite of operator==.
     *  @param other  The iterator to compare with. @return True when unequal. */
    bool operator!=(const KVSetPairIterator& other) const { return !(*this == other); }

private:
    void advance(unsigned int from);
    KVSetPair pair_;
};

/**
 * @ingroup pairset_objects
 * @brief One set handle with owning or borrowing semantics.
 *
 * An object owns its set (and destroys it when it dies) after create(),
 * read(), copy construction, or construction with owned true. It borrows
 * after construction with owned false, abandon(), or the non-const
 * conversion to unsigned long, which hands the duty of destroying the set to
 * the caller: passing a non-const KVSet where a handle is expected gives its
 * set up. Convert a const reference to keep it. Handle 0 means the object
 * holds no set.
 *
 * Copy construction makes a deep copy of the set and never throws. Beware:
 * ASSIGNMENT DOES NOT. It copies the handle and the ownership flag, so after
 * `b = a` both objects own the same set, and b's previous set is neither
 * destroyed nor released. Whichever dies first destroys the set; the other
 * then holds a dead handle. Containers that assign elements (erase, insert
 * in the middle) hit this trap; give up one side with abandon() where two
 * objects must share a set.
 *
 * Handles are unsigned long in this interface; a value beyond 32 bits names
 * no set.
 *
 * @code
 * KVSet call;
 * call.create();
 * call.putInt(kRetriesKey, 3);
 * RYNkvs_GetNumPairs(call);                              // non-const: call gives its set away
 * RYNkvs_GetNumPairs(static_cast<const KVSet&>(call));  // const: call keeps it
 * @endcode
 *
 * Every put throws KVSetException(SET, key, error) and every get
 * KVSetException(GET, key, error) with the error of the C operation:
 * CT_errorBadKVS when the object holds no set or its handle names no live
 * set, CT_errorBadKey for the key CT_kvsFirstPair (puts), CT_errorNoMemory,
 * CT_errorKeyAbsent when no pair has that key and type (gets). The puts
 * replace a pair of the same key in place, whatever its type, or append.
 * No object has a lock: use one object from one thread at a time.
 */
class PAIRSET_API KVSet {
public:
    /** @brief An object that holds no set. */
    KVSet();
    /**
     * @brief Wraps kvs as it is; the handle is not checked.
     * @param kvs    The handle; a value beyond 32 bits names no set.
     * @param owned  True: this object destroys the set when it dies.
     */
    KVSet(unsigned long kvs, bool owned);
    /**
     * @brief A deep copy; holds no set when other holds none or the copy fails.
     *
     * The copy is a new set that this object owns. Never throws: a copy that
     * could not be made (no memory, or other's handle names no set) leaves
     * this object without a set; check with the const conversion.
     *
     * @param other  The object whose set is copied.
     */
    KVSet(const KVSet& other) noexcept;
    /** @brief Destroys the set if this object owns one; never throws. */
    ~KVSet();
    /**
     * @brief Shallow: see the class comment.
     *
     * Copies the handle and the ownership flag only; the set this object
     * held before is neither destroyed nor given up.
     *
     * @param other  The object whose handle and flag are copied.
     * @return This object.
     */
    KVSet& operator=(const KVSet& other);

    /** @brief The handle; the caller takes over destroying the set.
     *  @return The handle (0 without a set); this object no longer owns it. */
    operator unsigned long();
    /** @brief The handle; ownership stays.
     *  @return The handle, 0 without a set. */
    operator unsigned long() const;

    /**
     * @brief Creates a new set; throws if the object already holds one.
     * @return The new handle; this object owns the set.
     * @throws KVSetException (CREATE, 0, 0) when the object already holds a
     *         set ("Unable to CREATE CT_statusOK - CT_statusOK"); (CREATE, 0,
     *         CT_errorNoMemory) when no set can be made.
     */
    unsigned long create();
    /**
     * @brief Destroys the set whether owned or not; throws if there is none.
     *
     * Afterwards the object holds no set. A borrowed set is destroyed too:
     * its owner is left with a dead handle.
     *
     * @throws KVSetException (DESTROY, 0, 0) when the object holds no set
     *         ("Unable to DESTROY CT_statusOK - CT_statusOK"); (DESTROY, 0,
     *         CT_errorBadKVS) when its handle names no live set (the object
     *         keeps the handle).
     */
    void destroy();
    /** @brief Gives up ownership: the object keeps the handle but no longer
     *  destroys the set. */
    void abandon();
    /** @brief Appends a dump of the set to Logs/kvs_log.txt (see
     *  RYNkvs_Display); an object without a set logs an invalid set. */
    void display();
    /** @brief True without a set, or for a set with no pairs.
     *  @return Whether there are no pairs to read (also for a handle that
     *  names no set). */
    bool isEmpty() const;

    /**
     * @brief Replaces the set by the one stored in fileName.
     *
     * Replaces the set by the one stored in fileName: the current set is
     * destroyed first (so an object without a set throws DESTROY and opens
     * nothing), then a new one is created and filled. After a failed open
     * or read the object owns the new set, empty or partly filled.
     *
     * An object that holds no set throws (DESTROY, 0, 0) with the message
     * "Unable to DESTROY CT_statusOK - CT_statusOK", and callers may rely on
     * that. To read into a fresh object call create() first, or construct it
     * from a handle (KVSet(handle, true)). The set destroyed first is
     * destroyed even when it was borrowed.
     *
     * @code
     * KVSet copy;
     * copy.create();  // read() replaces a set: without one it throws DESTROY
     * copy.read("call.kvs");
     * @endcode
     *
     * @param fileName  The file, a narrow name opened as it is (no locale
     *                  conversion, unlike CTkvs_ReadFile).
     * @throws KVSetException (DESTROY, 0, 0) when the object holds no set;
     *         (DESTROY, 0, CT_errorBadKVS) when its handle names no live set;
     *         (CREATE, 0, CT_errorNoMemory) when no new set can be made;
     *         (READ, 0, 0) when fileName is null or cannot be opened;
     *         (READ, 0, error) when the read fails: CT_errorBadFileHeader,
     *         CT_errorBadImage, CT_errorNoMemory (see CTkvs_ReadFile).
     */
    void read(const char* fileName);
    /**
     * @brief Writes the set to fileName.
     *
     * A regular file is replaced only once the new image is complete: after
     * a failure the earlier file is as it was. One that a new file cannot
     * stand in for (another name linked to it, an owner or attributes a new
     * file cannot take) is written in place once the image is complete in
     * memory. The write walks the set with its cursor (see CTkvs_WriteFile).
     *
     * @param fileName  The file, a narrow name opened as it is.
     * @throws KVSetException (WRITE, 0, 0) when fileName is null or cannot be
     *         created; (WRITE, 0, CT_errorNoMemory) without memory to open
     *         it; (WRITE, 0, error) when the write fails: CT_errorBadKVS (no
     *         set, or a nested set that no longer exists), CT_errorOpenFailed
     *         (not all bytes written or the file not put in place),
     *         CT_errorNoMemory.
     */
    void write(const char* fileName);

    /**
     * @brief Stores an array of count new, empty sets under key.
     *
     * The array holds copies of them; the sets made for the call are
     * destroyed before it returns. Each element costs two sets while the
     * array is made. A count of 0 stores an empty array. The array owns its
     * sets; reach them with getArrayKVSetElement(). Not safe against other
     * threads changing this object's set.
     *
     * @param key    The key.
     * @param count  Number of sets, 0 for an empty array.
     * @throws KVSetException (SET, key, CT_errorBadArgument) for a count
     *         below 0; (SET, key, CT_errorNoMemory) when memory runs out
     *         part-way, with nothing stored and no set left behind;
     *         (SET, key, error) when the put fails (see class comment).
     */
    void createArray(unsigned int key, int count);
    /**
     * @brief Element index of the array of sets under key, or 0 outside the
     * array; the array keeps owning it.
     *
     * The handle stays valid until the pair's value is replaced or removed or
     * the set is cleared or destroyed. Do not destroy it; wrap it with
     * KVSet(handle, false) to use it as an object.
     *
     * @param key    The key of a VT_KvsArray pair.
     * @param index  The element's position.
     * @return The element's handle; 0 for an element without a set or an
     *         index outside the array.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent (no set
     *         array under key), CT_errorBadKVS (no set, or an element that no
     *         longer exists).
     */
    unsigned long getArrayKVSetElement(unsigned int key, int index) const;
    /**
     * @brief One owning deep copy per element (an element 0 gives an object
     * with no set).
     *
     * The copies are independent of the array and belong to the returned
     * objects. Mind the shallow assignment of KVSet when moving elements
     * within the vector (see the class comment).
     *
     * @param key  The key of a VT_KvsArray pair.
     * @return The copies, in array order.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent (no set
     *         array under key), CT_errorBadKVS (no set, or an element that no
     *         longer exists), CT_errorNoMemory (an element could not be
     *         copied; the copies made are destroyed).
     */
    std::vector<KVSet> getKVSArray(unsigned int key) const;

    /**
     * @brief The first pair, for a range-for over the set's pairs.
     *
     * @code
     * for (const KVSetPair& pair : set) {
     *     if (pair.type() == VT_Int) std::printf("%u = %d\n", pair.key(), pair.set().getInt(pair.key()));
     * }
     * @endcode
     *
     * @return An iterator on the first pair; end() for an empty set or an
     *         object without a set.
     * @throws KVSetException (GET, 0, CT_errorBadKVS) when the handle names
     *         no live set.
     */
    KVSetPairIterator begin() const { return KVSetPairIterator(*this); }
    /** @brief The end of the pairs. @return The end iterator. */
    KVSetPairIterator end() const { return KVSetPairIterator(); }

    /**
     * @brief The memory image of the set: the whole block that
     * RYNkvs_WriteToMemory makes (start mark, length, image, end mark).
     *
     * The bytes are the caller's; the library's block is given back before
     * the call returns. The write walks the set with its cursor.
     *
     * @return The block.
     * @throws KVSetException (WRITE, 0, error): CT_errorBadKVS (no set, or a
     *         nested set that no longer exists), CT_errorNoMemory.
     */
    std::vector<CTbyte> writeToMemory() const;
    /**
     * @brief Reads a block as writeToMemory() makes it into the set, merging
     * as RYNkvs_ReadFromMemory does.
     *
     * Give the whole block, from its start mark: the image inside it is
     * found here (RYNkvs_ReadFromMemory itself wants the address 8 bytes
     * in). Bytes after the block's length are not read. Pairs read before a
     * failure stay in the set.
     *
     * @param block   The block; null is refused as a bad image.
     * @param length  Bytes at block.
     * @throws KVSetException (READ, 0, CT_errorBadImage) when the bytes do
     *         not begin with the start mark and a length that lies within
     *         them (fewer than 8 bytes, a null block); (READ, 0, error) when the read fails: CT_errorBadKVS (no
     *         set), CT_errorBadImage, CT_errorNoMemory (see
     *         RYNkvs_ReadFromMemory).
     */
    void readFromMemory(const CTbyte* block, size_t length);
    /**
     * @brief Reads a block as writeToMemory() makes it into the set; as
     * readFromMemory(const CTbyte*, size_t).
     * @param block  The block.
     * @throws KVSetException as readFromMemory(const CTbyte*, size_t).
     */
    void readFromMemory(const std::vector<CTbyte>& block);

    /**
     * @brief Stores an int (VT_Int) under key.
     * @param key    The key.
     * @param value  The value.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putInt(unsigned int key, int value);
    /**
     * @brief The int (VT_Int) stored under key.
     * @param key  The key.
     * @return The value.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent (no int
     *         under key), CT_errorBadKVS (no set).
     */
    int getInt(unsigned int key) const;
    /**
     * @brief Stores a range (VT_Irange) under key.
     * @param key    The key.
     * @param range  Lower and upper bound, not checked against each other.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putIRange(unsigned int key, struct_Irange range);
    /**
     * @brief The range (VT_Irange) stored under key.
     * @param key  The key.
     * @return The range.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    struct_Irange getIRange(unsigned int key) const;
    /**
     * @brief Stores a deep copy of kvs.
     *
     * The copy is a new set owned by the pair; kvs stays the caller's and
     * later changes to it do not reach the copy (see CTkvs_PutKVS).
     *
     * @param key  The key.
     * @param kvs  The set to copy.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS (this object
     *         or kvs names no live set), CT_errorBadKey, CT_errorNoMemory.
     */
    void putKVS(unsigned int key, unsigned long kvs);
    /**
     * @brief The nested set's handle; the pair owns it.
     *
     * Valid until the pair's value is replaced or removed or the set is
     * cleared or destroyed. Do not destroy it; wrap it with KVSet(handle,
     * false) to use it as an object.
     *
     * @param key  The key.
     * @return The nested handle.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS (no set, or the nested set no longer exists).
     */
    unsigned long getKVS(unsigned int key) const;
    /**
     * @brief Stores a mode (VT_Mode) under key.
     * @param key   The key.
     * @param mode  The mode; any value is stored as it is.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putMode(unsigned int key, e_OperationModes mode);
    /**
     * @brief The mode (VT_Mode) stored under key.
     * @param key  The key.
     * @return The stored value, which may be neither of the two named ones.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    e_OperationModes getMode(unsigned int key) const;

    /**
     * @brief Stores 16-bit text (VT_String) unchanged, whatever its first character.
     *
     * 16-bit text is stored unchanged, whatever its first character;
     * a null pointer stores a pair whose value is null. Unlike
     * CTkvs_PutString this never guesses the width of the text.
     *
     * @param key   The key.
     * @param text  Zero-terminated 16-bit text, copied; or null.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putString(unsigned int key, const CTchar* text);
    /**
     * @brief Stores narrow text (VT_String) converted to 16-bit text.
     *
     * Converted under the current C locale; unconvertible bytes throw
     * CT_errorInvalidValue and store nothing. Under the "C" locale a program
     * has until it calls setlocale(), only ASCII converts. A null pointer
     * stores a pair whose value is null.
     *
     * @param key   The key.
     * @param text  Zero-terminated multibyte text; or null.
     * @throws KVSetException (SET, key, CT_errorInvalidValue) for text the
     *         locale cannot convert; (SET, key, CT_errorNoStringMemory)
     *         without memory for the conversion; (SET, key, error) when the
     *         put fails: CT_errorBadKVS, CT_errorBadKey, CT_errorNoMemory.
     */
    void putString(unsigned int key, const char* text);
    /**
     * @brief Stores the platform's wide text (VT_String) as 16-bit text.
     *
     * wchar_t text is UTF-16 on Windows and UTF-32 elsewhere; either is
     * stored as UTF-16, a value beyond U+10FFFF as U+FFFD. The text ends at
     * its first zero character.
     *
     * @param key   The key.
     * @param text  The text.
     * @throws KVSetException (SET, key, CT_errorNoMemory) without memory for
     *         the conversion; (SET, key, error) when the put fails:
     *         CT_errorBadKVS, CT_errorBadKey, CT_errorNoMemory.
     */
    void putString(unsigned int key, const std::wstring& text);
    /**
     * @brief A pointer into the set, valid until the pair changes.
     *
     * Valid until the pair's value is replaced or removed or the set is
     * cleared or destroyed; do not free or change it.
     *
     * @param key        The key.
     * @param[out] text  Receives the stored 16-bit text, null when a null
     *                   text was put. Must not be null.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    void getString(unsigned int key, CTchar** text) const;
    /**
     * @brief A copy of the text stored under key, as the platform's wide text.
     *
     * On Windows the 16-bit units are copied; elsewhere surrogate pairs
     * become single characters and an unpaired surrogate U+FFFD. A null
     * stored text gives an empty string.
     *
     * @param key  The key.
     * @return The text.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS, CT_errorNoMemory.
     */
    std::wstring getString(unsigned int key) const;

    /**
     * @brief Stores a symbol (VT_Symbol) under key.
     * @param key     The key.
     * @param symbol  The symbol.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putSymbol(unsigned int key, unsigned int symbol);
    /**
     * @brief The symbol (VT_Symbol) stored under key.
     * @param key  The key.
     * @return The symbol.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    unsigned int getSymbol(unsigned int key) const;
    /**
     * @brief Stores a service handle (VT_Service) under key.
     *
     * The three opaque platform handles are 32-bit values: a pointer beyond
     * 32 bits throws CT_errorInvalidValue instead of being cut.
     *
     * @param key      The key.
     * @param service  The handle, stored as a 32-bit number.
     * @throws KVSetException (SET, key, CT_errorInvalidValue) for a pointer
     *         beyond 32 bits; (SET, key, error) when the put fails:
     *         CT_errorBadKVS, CT_errorBadKey, CT_errorNoMemory.
     */
    void putService(unsigned int key, void* service);
    /**
     * @brief The service handle (VT_Service) stored under key.
     * @param key  The key.
     * @return The stored 32-bit number as a pointer.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    void* getService(unsigned int key) const;
    /**
     * @brief Stores a session handle (VT_Session) under key; a pointer
     * beyond 32 bits throws CT_errorInvalidValue.
     * @param key      The key.
     * @param session  The handle, stored as a 32-bit number.
     * @throws KVSetException (SET, key, CT_errorInvalidValue) for a pointer
     *         beyond 32 bits; (SET, key, error) when the put fails:
     *         CT_errorBadKVS, CT_errorBadKey, CT_errorNoMemory.
     */
    void putSession(unsigned int key, void* session);
    /**
     * @brief The session handle (VT_Session) stored under key.
     * @param key  The key.
     * @return The stored 32-bit number as a pointer.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    void* getSession(unsigned int key) const;
    /**
     * @brief Stores a status (VT_Status) under key.
     * @param key     The key.
     * @param status  The status.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putStatus(unsigned int key, unsigned int status);
    /**
     * @brief The status (VT_Status) stored under key.
     * @param key  The key.
     * @return The status.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    unsigned int getStatus(unsigned int key) const;
    /**
     * @brief Stores a stream handle (VT_Stream) under key.
     * @param key     The key.
     * @param stream  The handle.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putStream(unsigned int key, unsigned int stream);
    /**
     * @brief The stream handle (VT_Stream) stored under key.
     * @param key  The key.
     * @return The handle.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    unsigned int getStream(unsigned int key) const;
    /**
     * @brief Stores a group handle (VT_Group) under key; a pointer beyond
     * 32 bits throws CT_errorInvalidValue.
     * @param key    The key.
     * @param group  The handle, stored as a 32-bit number.
     * @throws KVSetException (SET, key, CT_errorInvalidValue) for a pointer
     *         beyond 32 bits; (SET, key, error) when the put fails:
     *         CT_errorBadKVS, CT_errorBadKey, CT_errorNoMemory.
     */
    void putGroup(unsigned int key, void* group);
    /**
     * @brief The group handle (VT_Group) stored under key.
     * @param key  The key.
     * @return The stored 32-bit number as a pointer.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    void* getGroup(unsigned int key) const;
    /**
     * @brief Stores a copy of an array of symbols (VT_SymbolArray) under key.
     * @param key      The key.
     * @param symbols  count symbols; may be null only when count is 0.
     * @param count    Number of symbols; 0 stores an empty array.
     * @throws KVSetException (SET, key, error): CT_errorNoMemory (also for a
     *         count beyond 2^31 - 1), CT_errorBadKVS, CT_errorBadKey.
     */
    void putSymbolArray(unsigned int key, const unsigned int* symbols, unsigned int count);

    /**
     * @brief Stores the int unchanged (VT_Bool).
     * @param key    The key.
     * @param value  Any value; getBool() reads only 1 as true.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putBool(unsigned int key, int value);
    /**
     * @brief Stores 1 or 0 (VT_Bool).
     * @param key    The key.
     * @param value  The truth value.
     * @throws KVSetException (SET, key, error): CT_errorBadKVS, CT_errorBadKey,
     *         CT_errorNoMemory (see class comment).
     */
    void putBool(unsigned int key, bool value);
    /**
     * @brief True only for a stored 1.
     * @param key  The key.
     * @return Whether the stored CTbool is 1 (other non-zero values give false).
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    bool getBool(unsigned int key) const;
    /**
     * @brief The CTbool (VT_Bool) stored under key, as it was put.
     * @param key         The key.
     * @param[out] value  Receives the stored value. Must not be null.
     * @throws KVSetException (GET, key, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    void getBool(unsigned int key, int* value) const;

private:
    bool owned;
    CTkvs_ct handle;
};

inline KVSetPairIterator::KVSetPairIterator(const KVSet& set) {
    const CTkvs_ct kvs = static_cast<CTkvs_ct>(static_cast<unsigned long>(set));
    if (kvs == 0) return;
    const CTerror error = ValidateKVS(kvs);
    if (error != CT_errorNone) throw KVSetException(KVSetException::GET, 0, error);
    pair_.set_ = &set;
    advance(CT_kvsFirstPair);
}

// Each step puts the set's cursor back on this iterator's pair first, so
// that other walks of the set in between do not move this one.
inline void KVSetPairIterator::advance(unsigned int from) {
    const CTkvs_ct kvs = static_cast<CTkvs_ct>(static_cast<unsigned long>(*pair_.set_));
    CTerror error = CT_errorNone;
    CTint type = 0;
    if (from != CT_kvsFirstPair && CTkvs_GetType(kvs, from, &type, &error) != CT_statusOK) {
        throw KVSetException(KVSetException::GET, from, error);
    }
    CTsymbol key = from;
    CTsymbol pairKey = 0;
    CTint count = 0;
    const CTstatus status = CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error);
    if (status == CT_statusOK) {
        pair_.key_ = key;
        pair_.type_ = type;
        pair_.count_ = count;
    } else if (error == CT_errorNoMorePairs) {
        pair_ = KVSetPair();
    } else {
        throw KVSetException(KVSetException::GET, from == CT_kvsFirstPair ? 0 : from, error);
    }
}

/**
 * @ingroup pairset_makecall
 * @brief The optional arguments of an outbound call, in one set (the main set).
 *
 * The optional arguments of an outbound call, in one set (the main set)
 * whose handle the call-placing code takes through the conversion to
 * unsigned long. The object keeps a working copy of each nested set and
 * media list, changes that first and then copies it into the main set, and
 * owns its sets for its whole life.
 *
 * The main set holds the string options, the offered and accepted media
 * lists (symbol arrays) and four nested sets: the RTC entries, the connect
 * mask, the disconnect mask (sets of bools keyed by MaskTable symbols, 1
 * set and 0 cleared) and the CPA parameters (ints keyed by CpaTable
 * symbols). A new object holds the defaults of every option but the
 * strings. Each successful mask, CPA or RTC setter replaces the nested copy
 * in the main set: a handle obtained earlier for that nested set names no
 * set afterwards.
 *
 * Failures are thrown as KVSetException. A setter that fails leaves the
 * option as it was, except where its comment says otherwise. The object
 * has no lock: use it from one thread at a time.
 */
class PAIRSET_API rynMakeCallOptionaArgs {
public:
    /** @brief Keys of the main set. */
    enum Key : unsigned int {
        kLineDeviceKey = 0x0941106Du,  ///< Line device (string).
        kOutboundProxyKey = 0x1246706Du,  ///< Outbound proxy (string).
        kCallingNumberKey = 0x04C6206Du,  ///< Calling number (string).
        kAuthUserNameKey = 0x09C6706Du,  ///< Authentication user name (string).
        kAuthPasswordKey = 0x0A46706Du,  ///< Authentication password (string; display() masks it).
        kFaxMediaFeatureTagKey = 0x1546706Du,  ///< Fax media feature tag (string).
        kPassertIdKey = 0x1106706Du,  ///< PassertID (string).
        kOfferMediaKey = 0x07C6706Du,     ///< Offered media: symbol array, 1 to 3 elements.
        kAcceptMediaKey = 0x0846706Du,    ///< Accepted media: symbol array, 1 to 3 elements.
        kRtcKey = 0x004700A0u,            ///< RTC entries: nested set (nested sets from here on).
        kConnectMaskKey = 0x23C6206Du,  ///< Connect mask: nested set of bools.
        kDisconnectMaskKey = 0x2406206Du,  ///< Disconnect mask: nested set of bools.
        kCpaKey = 0x0606106Du  ///< CPA parameters: nested set of ints.
    };

    /** @brief One row of MaskTable.
     *
     * A symbol may appear in the connect (disconnect) mask when its valid
     * byte is non-zero; the default mask sets it when its default byte is 1. */
    struct MaskTableEntry {
        unsigned int symbol;  ///< The mask symbol.
        unsigned char connectValid;  ///< Non-zero: allowed in the connect mask.
        unsigned char disconnectValid;  ///< Non-zero: allowed in the disconnect mask.
        unsigned char connectDefault;  ///< 1: set in the default connect mask.
        unsigned char disconnectDefault;  ///< 1: set in the default disconnect mask.
    };
    /** @brief One row of CpaTable: a CPA parameter, its default and its range. */
    struct CpaTableEntry {
        unsigned int symbol;  ///< The parameter's symbol.
        int defaultValue;  ///< Value of a new object.
        int minValue;  ///< Smallest value validate() accepts; the bounds themselves are allowed.
        int maxValue;  ///< Largest value validate() accepts.
    };
    /** @brief Rows of the two tables. */
    enum TableSize : int { MaskTableRows = 17 /**< Rows of MaskTable. */, CpaTableRows = 12 /**< Rows of CpaTable. */ };
    /** @brief The connect and disconnect mask symbols with their rules and
     *  defaults; a process-wide constant. */
    static const MaskTableEntry MaskTable[MaskTableRows];
    /** @brief The CPA parameters with their defaults and ranges; a
     *  process-wide constant. */
    static const CpaTableEntry CpaTable[CpaTableRows];

    /**
     * @brief The default option set.
     *
     * Creates the five sets and puts the defaults: the RTC entries, the
     * default connect and disconnect masks, the CPA defaults, the offered
     * media (2 symbols) and the accepted media (3 symbols). No string
     * option is set.
     *
     * @throws KVSetException (CREATE, 0, CT_errorNoMemory) or (SET, key,
     *         CT_errorNoMemory) without memory; the sets made so far are
     *         destroyed.
     */
    rynMakeCallOptionaArgs();
    /**
     * @brief Deep copies of other's sets.
     *
     * The copy and other can be changed and destroyed independently.
     *
     * @param other  The option set to copy.
     * @throws KVSetException (COPY, 0, CT_errorNoMemory) when a set cannot be
     *         copied; the copies made so far are destroyed.
     */
    rynMakeCallOptionaArgs(const rynMakeCallOptionaArgs& other);
    /**
     * @brief Makes this object a deep copy of other; all or nothing.
     *
     * Every copy is made before anything here changes; this object's old
     * sets are then destroyed, and handles obtained from it earlier name no
     * set. Assigning an object to itself changes nothing.
     *
     * @param other  The option set to copy.
     * @return This object.
     * @throws KVSetException (COPY, 0, CT_errorNoMemory) when a set cannot be
     *         copied; this object is unchanged.
     */
    rynMakeCallOptionaArgs& operator=(const rynMakeCallOptionaArgs& other);
    /** @brief Destroys the five sets; never throws. */
    ~rynMakeCallOptionaArgs();

    /**
     * @brief Rebuilds the object from the pairs of kvs.
     *
     * Rebuilds the object from the pairs of kvs. The working sets and the
     * cached media lists are taken from what was copied; a nested set that
     * kvs lacks gets its default, a media list that it lacks keeps its
     * cached value. Every handle obtained earlier from this object names no
     * set afterwards.
     *
     * The new state is built aside and taken over once complete: on failure
     * the object is unchanged. kvs stays the caller's.
     *
     * @param kvs  The set to copy; not one of this object's sets, nor a set
     *             nested in one of them.
     * @throws KVSetException (COPY, 0, CT_errorBadKVS) when kvs names no
     *         live set or is (or lies within) one of this object's sets;
     *         (COPY, 0, CT_errorNoMemory) or (COPY, key, CT_errorNoMemory)
     *         without memory.
     */
    void copy(unsigned long kvs);
    /** @brief The main set's handle; this object keeps and destroys it.
     *
     * Valid until this object dies, is assigned to, or copy() runs. Do not
     * destroy it; the call-placing code reads it.
     * @return The handle. */
    operator unsigned long() const;
    /** @brief Dumps the main set to the log; the password shows as "********".
     *
     * As RYNkvs_Display, to Logs/kvs_log.txt or standard output. */
    void display();

    /**
     * @brief Resets the offered media to their default (two symbols,
     * 0x18C0706D then 0x1880706D).
     * @throws KVSetException (SET, kOfferMediaKey, CT_errorNoMemory).
     */
    void setDefaultOutboundOfferMediaPreferences();
    /**
     * @brief Resets the accepted media to their default (0x1B00706D,
     * 0x18C0706D, 0x1880706D).
     * @throws KVSetException (SET, kAcceptMediaKey, CT_errorNoMemory).
     */
    void setDefaultOutboundAcceptMediaPreferences();
    /**
     * @brief Puts the two default RTC entries into the RTC set (other
     * entries stay) and refreshes its copy in the main set.
     * @throws KVSetException (SET, key, CT_errorNoMemory) without memory.
     */
    void setDefaultRTC();
    /**
     * @brief Sets or clears every connect-mask symbol as MaskTable's
     * default says.
     * @throws KVSetException (SET, key, CT_errorNoMemory) without memory.
     */
    void setDefaultConnectMask();
    /**
     * @brief Sets or clears every disconnect-mask symbol as MaskTable's
     * default says.
     * @throws KVSetException (SET, key, CT_errorNoMemory) without memory.
     */
    void setDefaultDisconnectMask();
    /**
     * @brief Puts every CpaTable default into the CPA set and refreshes its
     * copy in the main set.
     * @throws KVSetException (SET, key, CT_errorNoMemory) without memory.
     */
    void setDefaultCPA();

    /**
     * @brief Sets the line device (kLineDeviceKey) from 16-bit text, stored unchanged.
     *
     * String options: none has a default, none is checked. The pointer
     * getters point into the main set, valid while the option is unchanged.
     * Setting an option again replaces its value; a null text stores a
     * null value.
     *
     * @param text  Zero-terminated 16-bit text, copied; or null.
     * @throws KVSetException (SET, key, CT_errorNoMemory); the option keeps
     *         its old value.
     */
    void setLineDevice(const CTchar* text);
    /**
     * @brief Sets the line device (kLineDeviceKey) from narrow text,
     * converted under the current C locale (see KVSet::putString(unsigned int, const char*)).
     * @param text  Zero-terminated multibyte text; or null.
     * @throws KVSetException (SET, key, CT_errorInvalidValue) for text the
     *         locale cannot convert; (SET, key, CT_errorNoStringMemory) or
     *         (SET, key, CT_errorNoMemory) without memory. The option keeps
     *         its old value.
     */
    void setLineDevice(const char* text);
    /**
     * @brief Sets the line device (kLineDeviceKey) from the platform's wide
     * text (see KVSet::putString(unsigned int, const std::wstring&)).
     * @param text  The text.
     * @throws KVSetException (SET, key, CT_errorNoMemory); the option keeps
     *         its old value.
     */
    void setLineDevice(const std::wstring& text);
    /**
     * @brief The line device (kLineDeviceKey): a pointer into the main set.
     *
     * Valid while the option is unchanged and the object neither dies, is
     * assigned to, nor runs copy(); do not free or change it.
     *
     * @param[out] text  Receives the stored 16-bit text (null if a null text
     *                   was set). Must not be null.
     * @throws KVSetException (GET, key, CT_errorKeyAbsent) while the option
     *         is not set.
     */
    void getLineDevice(CTchar** text) const;
    /**
     * @brief A copy of the line device (kLineDeviceKey) as the platform's wide text.
     * @return The text; empty for a null value.
     * @throws KVSetException (GET, key, CT_errorKeyAbsent) while the option
     *         is not set; (GET, key, CT_errorNoMemory).
     */
    std::wstring getLineDevice() const;
    /** @brief Sets the outbound proxy (kOutboundProxyKey) from 16-bit text.
     *  @copydetails setLineDevice(const CTchar*) */
    void setOutboundProxy(const CTchar* text);
    /** @brief Sets the outbound proxy (kOutboundProxyKey) from narrow text.
     *  @copydetails setLineDevice(const char*) */
    void setOutboundProxy(const char* text);
    /** @brief Sets the outbound proxy (kOutboundProxyKey) from wide text.
     *  @copydetails setLineDevice(const std::wstring&) */
    void setOutboundProxy(const std::wstring& text);
    /** @brief The outbound proxy (kOutboundProxyKey): a pointer into the main set.
     *  @copydetails getLineDevice(CTchar**) const */
    void getOutboundProxy(CTchar** text) const;
    /** @brief A copy of the outbound proxy (kOutboundProxyKey).
     *  @copydetails getLineDevice() const */
    std::wstring getOutboundProxy() const;
    /** @brief Sets the calling number (kCallingNumberKey) from 16-bit text.
     *  @copydetails setLineDevice(const CTchar*) */
    void setCallingNumber(const CTchar* text);
    /** @brief Sets the calling number (kCallingNumberKey) from narrow text.
     *  @copydetails setLineDevice(const char*) */
    void setCallingNumber(const char* text);
    /** @brief Sets the calling number (kCallingNumberKey) from wide text.
     *  @copydetails setLineDevice(const std::wstring&) */
    void setCallingNumber(const std::wstring& text);
    /** @brief The calling number (kCallingNumberKey): a pointer into the main set.
     *  @copydetails getLineDevice(CTchar**) const */
    void getCallingNumber(CTchar** text) const;
    /** @brief A copy of the calling number (kCallingNumberKey).
     *  @copydetails getLineDevice() const */
    std::wstring getCallingNumber() const;
    /** @brief Sets the authentication user name (kAuthUserNameKey) from 16-bit text.
     *  @copydetails setLineDevice(const CTchar*) */
    void setAuthUserName(const CTchar* text);
    /** @brief Sets the authentication user name (kAuthUserNameKey) from narrow text.
     *  @copydetails setLineDevice(const char*) */
    void setAuthUserName(const char* text);
    /** @brief Sets the authentication user name (kAuthUserNameKey) from wide text.
     *  @copydetails setLineDevice(const std::wstring&) */
    void setAuthUserName(const std::wstring& text);
    /** @brief The authentication user name (kAuthUserNameKey): a pointer into the main set.
     *  @copydetails getLineDevice(CTchar**) const */
    void getAuthUserName(CTchar** text) const;
    /** @brief A copy of the authentication user name (kAuthUserNameKey).
     *  @copydetails getLineDevice() const */
    std::wstring getAuthUserName() const;
    /** @brief Sets the authentication password (kAuthPasswordKey) from
     *  16-bit text. It is stored in the clear in the main set (the
     *  call-placing code needs it); display() masks it.
     *  @copydetails setLineDevice(const CTchar*) */
    void setAuthPassword(const CTchar* text);
    /** @brief Sets the authentication password (kAuthPasswordKey) from narrow text.
     *  @copydetails setLineDevice(const char*) */
    void setAuthPassword(const char* text);
    /** @brief Sets the authentication password (kAuthPasswordKey) from wide text.
     *  @copydetails setLineDevice(const std::wstring&) */
    void setAuthPassword(const std::wstring& text);
    /** @brief The authentication password (kAuthPasswordKey): a pointer into the main set.
     *  @copydetails getLineDevice(CTchar**) const */
    void getAuthPassword(CTchar** text) const;
    /** @brief A copy of the authentication password (kAuthPasswordKey).
     *  @copydetails getLineDevice() const */
    std::wstring getAuthPassword() const;
    /** @brief Sets the fax media feature tag (kFaxMediaFeatureTagKey) from 16-bit text.
     *  @copydetails setLineDevice(const CTchar*) */
    void setFaxMediaFeatureTag(const CTchar* text);
    /** @brief Sets the fax media feature tag (kFaxMediaFeatureTagKey) from narrow text.
     *  @copydetails setLineDevice(const char*) */
    void setFaxMediaFeatureTag(const char* text);
    /** @brief Sets the fax media feature tag (kFaxMediaFeatureTagKey) from wide text.
     *  @copydetails setLineDevice(const std::wstring&) */
    void setFaxMediaFeatureTag(const std::wstring& text);
    /** @brief The fax media feature tag (kFaxMediaFeatureTagKey): a pointer into the main set.
     *  @copydetails getLineDevice(CTchar**) const */
    void getFaxMediaFeatureTag(CTchar** text) const;
    /** @brief A copy of the fax media feature tag (kFaxMediaFeatureTagKey).
     *  @copydetails getLineDevice() const */
    std::wstring getFaxMediaFeatureTag() const;
    /** @brief Sets the PassertID (kPassertIdKey) from 16-bit text.
     *  @copydetails setLineDevice(const CTchar*) */
    void setPassertID(const CTchar* text);
    /** @brief Sets the PassertID (kPassertIdKey) from narrow text.
     *  @copydetails setLineDevice(const char*) */
    void setPassertID(const char* text);
    /** @brief Sets the PassertID (kPassertIdKey) from wide text.
     *  @copydetails setLineDevice(const std::wstring&) */
    void setPassertID(const std::wstring& text);
    /** @brief The PassertID (kPassertIdKey): a pointer into the main set.
     *  @copydetails getLineDevice(CTchar**) const */
    void getPassertID(CTchar** text) const;
    /** @brief A copy of the PassertID (kPassertIdKey).
     *  @copydetails getLineDevice() const */
    std::wstring getPassertID() const;

    /**
     * @brief Replaces the offered media (kOfferMediaKey) with the first count symbols of list.
     *
     * Media lists hold 1 to 3 symbols from the allowed set of the list.
     * The three-symbol forms ignore the symbols beyond count. A rejected
     * symbol leaves the valid ones before it in the cached list, but the
     * cached count and the main set unchanged.
     *
     * Offered media may be 0x0706206D, 0x1880706D, 0x18C0706D, 0x1B00706D,
     * 0x2340706D, 0x2380706D and 0x23C0706D. The reason of a refusal follows
     * the exception's message.
     *
     * @param list   count symbols. Must not be null.
     * @param count  Number of symbols, 1 to 3.
     * @throws KVSetException (SET, kOfferMediaKey, CT_errorInvalidValue) with
     *         the reason "A minimum of one media type required" (count below
     *         1), "A maximum of three media types allowed" (count above 3) or
     *         "Invalid media type" (a symbol not allowed); (SET,
     *         kOfferMediaKey, CT_errorBadArgument) for a null list;
     *         (SET, kOfferMediaKey, CT_errorNoMemory).
     */
    void setOutboundOfferMedia(const unsigned int* list, int count);
    /**
     * @brief Replaces the offered media with the first count of three
     * symbols; as setOutboundOfferMedia(const unsigned int*, int).
     * @param media1  First symbol.
     * @param media2  Second symbol, ignored when count is below 2.
     * @param media3  Third symbol, ignored when count is below 3.
     * @param count   Number of symbols, 1 to 3.
     * @throws KVSetException (SET, kOfferMediaKey, CT_errorInvalidValue) with
     *         the reason "A minimum of one media type required", "A maximum of
     *         three media types allowed" or "Invalid media type";
     *         (SET, kOfferMediaKey, CT_errorNoMemory).
     */
    void setOutboundOfferMedia(unsigned int media1, unsigned int media2, unsigned int media3, int count);
    /**
     * @brief Replaces the accepted media (kAcceptMediaKey) with the first
     * count symbols of list.
     *
     * As setOutboundOfferMedia(const unsigned int*, int), with the accepted
     * media: 0x1880706D, 0x18C0706D, 0x1B00706D, 0x2340706D and 0x2380706D.
     *
     * @param list   count symbols. Must not be null.
     * @param count  Number of symbols, 1 to 3.
     * @throws KVSetException (SET, kAcceptMediaKey, CT_errorInvalidValue) with
     *         the reason "A minimum of one media type required", "A maximum of
     *         three media types allowed" or "Invalid media type";
     *         (SET, kAcceptMediaKey, CT_errorBadArgument) for a null list;
     *         (SET, kAcceptMediaKey, CT_errorNoMemory).
     */
    void setOutboundAcceptMedia(const unsigned int* list, int count);
    /**
     * @brief Replaces the accepted media with the first count of three
     * symbols; as setOutboundAcceptMedia(const unsigned int*, int).
     * @param media1  First symbol.
     * @param media2  Second symbol, ignored when count is below 2.
     * @param media3  Third symbol, ignored when count is below 3.
     * @param count   Number of symbols, 1 to 3.
     * @throws KVSetException (SET, kAcceptMediaKey, CT_errorInvalidValue) with
     *         the reason "A minimum of one media type required", "A maximum of
     *         three media types allowed" or "Invalid media type";
     *         (SET, kAcceptMediaKey, CT_errorNoMemory).
     */
    void setOutboundAcceptMedia(unsigned int media1, unsigned int media2, unsigned int media3, int count);
    /**
     * @brief The cached offered-media list inside this object (changed by later setters) and its count.
     *
     * Nothing is read from the main set. The list lives as long as the
     * object; its entries beyond the count are not options.
     *
     * @param[out] list   Receives the address of the three-entry list. Must
     *                    not be null.
     * @param[out] count  Receives the number of valid entries. Must not be null.
     */
    void getOutbondOfferMedia(unsigned int** list, int* count);
    /**
     * @brief The cached accepted-media list inside this object and its count.
     * @param[out] list   Receives the address of the three-entry list. Must
     *                    not be null.
     * @param[out] count  Receives the number of valid entries. Must not be null.
     */
    void getOutboundAcceptMedia(unsigned int** list, int* count);

    /**
     * @brief Merges the pairs of kvs into the RTC entries.
     *
     * The pairs are added to, or replace, the entries there (CTkvs_Copy),
     * and a fresh copy goes into the main set under kRtcKey. kvs stays the
     * caller's. With the RTC set's own handle only the copy is refreshed.
     *
     * @param kvs  The set of entries to merge.
     * @throws KVSetException (COPY, kRtcKey, error) when the merge fails:
     *         CT_errorBadKVS (kvs names no live set), CT_errorNoMemory;
     *         (SET, kRtcKey, CT_errorNoMemory). The entries stay as they were.
     */
    void setRTC(unsigned long kvs);
    /**
     * @brief The nested RTC set of the main set; the argument is not used.
     *
     * The main set owns it; it names no set once the RTC entries change or
     * copy() runs. Do not destroy it.
     *
     * @return The handle.
     * @throws KVSetException (GET, kRtcKey, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    unsigned long getRTC(unsigned long) const;

    /**
     * @brief Sets symbol in the connect mask (its bool becomes 1).
     * @param symbol  A MaskTable symbol whose connectValid byte is non-zero.
     * @throws KVSetException (SET, symbol, CT_errorKeyAbsent) for a symbol
     *         that may not appear in the connect mask; (SET, kConnectMaskKey,
     *         CT_errorNoMemory). The mask stays as it was.
     */
    void setConnectMask(unsigned int symbol);
    /**
     * @brief Clears symbol in the connect mask (its bool becomes 0).
     * @param symbol  A MaskTable symbol whose connectValid byte is non-zero.
     * @throws KVSetException (SET, symbol, CT_errorKeyAbsent) for a symbol
     *         that may not appear in the connect mask; (SET, kConnectMaskKey,
     *         CT_errorNoMemory). The mask stays as it was.
     */
    void clearConnectMask(unsigned int symbol);
    /**
     * @brief Whether symbol is set in the connect mask of the main set.
     * @param symbol  A MaskTable symbol whose connectValid byte is non-zero.
     * @return True when its bool is 1.
     * @throws KVSetException (GET, symbol, CT_errorKeyAbsent) for a symbol
     *         that may not appear in the connect mask, or one the mask does
     *         not hold (after copy() from a set whose mask lacks it).
     */
    bool getConnectMask(unsigned int symbol) const;
    /**
     * @brief The nested connect mask of the main set.
     *
     * The main set owns it; it names no set once the mask changes or copy()
     * runs. Do not destroy it.
     *
     * @return The handle.
     * @throws KVSetException (GET, kConnectMaskKey, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    unsigned long getConnectMask();
    /**
     * @brief Sets symbol in the disconnect mask (its bool becomes 1).
     * @param symbol  A MaskTable symbol whose disconnectValid byte is non-zero.
     * @throws KVSetException (SET, symbol, CT_errorKeyAbsent) for a symbol
     *         that may not appear in the disconnect mask; (SET,
     *         kDisconnectMaskKey, CT_errorNoMemory). The mask stays as it was.
     */
    void setDisconnectMask(unsigned int symbol);
    /**
     * @brief Clears symbol in the disconnect mask (its bool becomes 0).
     * @param symbol  A MaskTable symbol whose disconnectValid byte is non-zero.
     * @throws KVSetException (SET, symbol, CT_errorKeyAbsent) for a symbol
     *         that may not appear in the disconnect mask; (SET,
     *         kDisconnectMaskKey, CT_errorNoMemory). The mask stays as it was.
     */
    void clearDisconnectMask(unsigned int symbol);
    /**
     * @brief Whether symbol is set in the disconnect mask of the main set.
     * @param symbol  A MaskTable symbol whose disconnectValid byte is non-zero.
     * @return True when its bool is 1.
     * @throws KVSetException (GET, symbol, CT_errorKeyAbsent) for a symbol
     *         that may not appear in the disconnect mask, or one the mask
     *         does not hold.
     */
    bool getDisconnectMask(unsigned int symbol) const;
    /**
     * @brief The nested disconnect mask of the main set.
     *
     * The main set owns it; it names no set once the mask changes or copy()
     * runs. Do not destroy it.
     *
     * @return The handle.
     * @throws KVSetException (GET, kDisconnectMaskKey, error):
     *         CT_errorKeyAbsent, CT_errorBadKVS.
     */
    unsigned long getDisconnectMask();

    /**
     * @brief Sets a CPA parameter. The value is range-checked by validate(), not here.
     * @param symbol  A CpaTable symbol.
     * @param value   The value; any int is stored.
     * @throws KVSetException (SET, symbol, CT_errorKeyAbsent) for a symbol
     *         without a CpaTable row; (SET, kCpaKey, CT_errorNoMemory). The
     *         parameters stay as they were.
     */
    void setCPA(unsigned int symbol, int value);
    /**
     * @brief A CPA parameter, read from the working set (no table check).
     * @param symbol  The parameter's symbol.
     * @return Its value.
     * @throws KVSetException (GET, symbol, CT_errorKeyAbsent) when the set
     *         holds no such parameter.
     */
    int getCPA(unsigned int symbol) const;
    /**
     * @brief The nested CPA set of the main set.
     *
     * The main set owns it; it names no set once a parameter changes or
     * copy() runs. Do not destroy it.
     *
     * @return The handle.
     * @throws KVSetException (GET, kCpaKey, error): CT_errorKeyAbsent,
     *         CT_errorBadKVS.
     */
    unsigned long getCPA() const;

    /**
     * @brief Throws unless the masks and the CPA values are acceptable.
     *
     * Checks, in this order: no symbol set in both masks; at least one
     * symbol set in each mask; every CPA value within its row's bounds (the
     * bounds themselves are allowed). The masks are read from the main set,
     * the CPA values from the working set. Media lists, RTC entries and
     * string options are not checked. Changes nothing. The reason follows
     * the exception's message after ": ".
     *
     * @throws KVSetException (SET, symbol, CT_errorInvalidValue) with the
     *         reason "Both Connect and Disconnect Masks Set" for the first
     *         symbol set in both masks;
     *         (SET, 0, CT_errorInvalidValue) with "Null Connect Mask" or
     *         "Null Disconnect Mask" for a mask with nothing set;
     *         (SET, symbol, CT_errorInvalidValue) with
     *         "Value less than allowed minimum" or
     *         "Value greater than allowed maximum" for the first CPA value
     *         out of bounds;
     *         (GET, symbol, CT_errorKeyAbsent) when a mask bit or a CPA value
     *         is missing (after copy() from a set that lacked it).
     */
    void validate() const;

private:
    bool isOfferMediaValid(unsigned int media);
    bool isAcceptMediaValid(unsigned int media);
    bool isConnectMaskSymbolValid(unsigned int symbol) const;
    bool isDisconnectMaskSymbolValid(unsigned int symbol) const;
    bool isCpaSymbolValid(unsigned int symbol);
    void setTables();
    void takeOver(rynMakeCallOptionaArgs& other) noexcept;
    void rebuildFrom(unsigned long kvs);

    const MaskTableEntry* maskTable;
    const CpaTableEntry* cpaTable;
    unsigned int offerMedia[3];
    int offerCount;
    unsigned int acceptMedia[3];
    int acceptCount;
    KVSet mainSet;
    KVSet rtcSet;
    KVSet cpaSet;
    KVSet connectMaskSet;
    KVSet disconnectMaskSet;
};

#endif /* PAIRSET_HPP */
