/*
 * pairset: the C++ object layer.
 *
 *  - KVSetException: the one exception type; every failing call below throws
 *    it by value, naming the action, the key concerned (0 if none) and the
 *    CTerror. Lack of memory is CT_errorNoMemory like any other failure.
 *  - KVSet: one set handle, owned or borrowed.
 *  - rynMakeCallOptionaArgs: the optional arguments of an outbound call,
 *    with defaults, range checks and a final validation.
 *
 * Stored text is 16-bit (CTchar, which is wchar_t on Windows). Overloads
 * taking std::wstring convert the platform's wchar_t text, so they serve
 * where wchar_t is 32 bits too. None of these objects has a lock: use one
 * object from one thread at a time.
 */
#ifndef PAIRSET_HPP
#define PAIRSET_HPP

#include <string>
#include <vector>

#include "CxS100Exception.h"
#include "pairset.h"

class PAIRSET_API KVSetException : public CxS100Exception {
public:
    enum Action : int {
        CREATE = 0,
        SET = 1,  // every put
        GET = 2,  // every get
        DESTROY = 3,
        COPY = 4,
        READ = 5,
        WRITE = 6
    };

    /*
     * error is the CTerror that the failing operation wrote, a fixed CTerror
     * chosen by the thrower, or 0 where no operation failed. The message is
     * "Unable to <action> <key name> - <error name>", followed by any
     * argument a thrower appends with with().
     */
    KVSetException(Action action, unsigned int key, unsigned int error);

    /* "Unable to $1 $2 - " and the S.100 name of code. */
    std::wstring convertCodeToString(int code) const override;
    /* A copy on the heap, owned by the caller. */
    CxException* clone() const override;

private:
    KVSetException() = default;
};

/* The range structure of KVSet's range calls: lower bound, then upper. */
typedef CTirange struct_Irange;

/* A mode value as KVSet stores it; any other 32-bit value may come back. */
enum e_OperationModes : CTmode { OperationModeAsync = CT_modeAsync, OperationModeSync = CT_modeSync };

/*
 * One set handle with owning or borrowing semantics.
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
 */
class PAIRSET_API KVSet {
public:
    KVSet();
    /* Wraps kvs as it is; the handle is not checked. */
    KVSet(unsigned long kvs, bool owned);
    /* A deep copy; holds no set when other holds none or the copy fails. */
    KVSet(const KVSet& other) noexcept;
    ~KVSet();
    /* Shallow: see the class comment. */
    KVSet& operator=(const KVSet& other);

    /* The handle; the caller takes over destroying the set. */
    operator unsigned long();
    /* The handle; ownership stays. */
    operator unsigned long() const;

    /* Creates a new set; throws if the object already holds one. */
    unsigned long create();
    /* Destroys the set whether owned or not; throws if there is none. */
    void destroy();
    void abandon();
    /* Appends a dump of the set to Logs/kvs_log.txt. */
    void display();
    /* True without a set, or for a set with no pairs. */
    bool isEmpty() const;

    /*
     * Replaces the set by the one stored in fileName: the current set is
     * destroyed first (so an object without a set throws DESTROY and opens
     * nothing), then a new one is created and filled. After a failed open
     * or read the object owns the new set, empty or partly filled.
     */
    void read(const char* fileName);
    /* Writes the set to fileName. A regular file is replaced only once the
       new image is complete: after a failure the earlier file is as it was. */
    void write(const char* fileName);

    /**
     * Stores an array of count new, empty sets under key (the array holds
     * copies of them; the sets made for the call are destroyed before it
     * returns). Each element costs two sets while the array is made.
     * @param key the key of the array
     * @param count how many sets, 0 for an empty array
     * @throws KVSetException CT_errorBadArgument for a count below 0;
     *         CT_errorNoMemory when memory runs out part-way, with nothing
     *         stored and no set left behind; the put's error otherwise.
     * Not safe against other threads changing this object's set.
     */
    void createArray(unsigned int key, int count);
    /* Element index of the array of sets under key, or 0 outside the array;
       the array keeps owning it. */
    unsigned long getArrayKVSetElement(unsigned int key, int index) const;
    /* One owning deep copy per element (an element 0 gives an object with no
       set). An element that cannot be copied throws CT_errorNoMemory. */
    std::vector<KVSet> getKVSArray(unsigned int key) const;

    void putInt(unsigned int key, int value);
    int getInt(unsigned int key) const;
    void putIRange(unsigned int key, struct_Irange range);
    struct_Irange getIRange(unsigned int key) const;
    /* Stores a deep copy of kvs. */
    void putKVS(unsigned int key, unsigned long kvs);
    /* The nested set's handle; the pair owns it. */
    unsigned long getKVS(unsigned int key) const;
    void putMode(unsigned int key, e_OperationModes mode);
    e_OperationModes getMode(unsigned int key) const;

    /* 16-bit text is stored unchanged, whatever its first character;
       a null pointer stores a pair whose value is null. */
    void putString(unsigned int key, const CTchar* text);
    /* Converted under the current C locale; unconvertible bytes throw
       CT_errorInvalidValue and store nothing. */
    void putString(unsigned int key, const char* text);
    void putString(unsigned int key, const std::wstring& text);
    /* A pointer into the set, valid until the pair changes. */
    void getString(unsigned int key, CTchar** text) const;
    std::wstring getString(unsigned int key) const;

    void putSymbol(unsigned int key, unsigned int symbol);
    unsigned int getSymbol(unsigned int key) const;
    /* The three opaque platform handles are 32-bit values: a pointer beyond
       32 bits throws CT_errorInvalidValue instead of being cut. */
    void putService(unsigned int key, void* service);
    void* getService(unsigned int key) const;
    void putSession(unsigned int key, void* session);
    void* getSession(unsigned int key) const;
    void putStatus(unsigned int key, unsigned int status);
    unsigned int getStatus(unsigned int key) const;
    void putStream(unsigned int key, unsigned int stream);
    unsigned int getStream(unsigned int key) const;
    void putGroup(unsigned int key, void* group);
    void* getGroup(unsigned int key) const;
    void putSymbolArray(unsigned int key, const unsigned int* symbols, unsigned int count);

    /* Stores the int unchanged. */
    void putBool(unsigned int key, int value);
    /* Stores 1 or 0. */
    void putBool(unsigned int key, bool value);
    /* True only for a stored 1. */
    bool getBool(unsigned int key) const;
    void getBool(unsigned int key, int* value) const;

private:
    bool owned;
    CTkvs_ct handle;
};

/*
 * The optional arguments of an outbound call, in one set (the main set)
 * whose handle the call-placing code takes through the conversion to
 * unsigned long. The object keeps a working copy of each nested set and
 * media list, changes that first and then copies it into the main set, and
 * owns its sets for its whole life.
 */
class PAIRSET_API rynMakeCallOptionaArgs {
public:
    /* Keys of the main set. */
    enum Key : unsigned int {
        kLineDeviceKey = 0x0941106Du,
        kOutboundProxyKey = 0x1246706Du,
        kCallingNumberKey = 0x04C6206Du,
        kAuthUserNameKey = 0x09C6706Du,
        kAuthPasswordKey = 0x0A46706Du,
        kFaxMediaFeatureTagKey = 0x1546706Du,
        kPassertIdKey = 0x1106706Du,
        kOfferMediaKey = 0x07C6706Du,     // symbol array, 1 to 3 elements
        kAcceptMediaKey = 0x0846706Du,    // symbol array, 1 to 3 elements
        kRtcKey = 0x004700A0u,            // nested sets from here on
        kConnectMaskKey = 0x23C6206Du,
        kDisconnectMaskKey = 0x2406206Du,
        kCpaKey = 0x0606106Du
    };

    /* A symbol may appear in the connect (disconnect) mask when its valid
       byte is non-zero; the default mask sets it when its default byte is 1. */
    struct MaskTableEntry {
        unsigned int symbol;
        unsigned char connectValid;
        unsigned char disconnectValid;
        unsigned char connectDefault;
        unsigned char disconnectDefault;
    };
    struct CpaTableEntry {
        unsigned int symbol;
        int defaultValue;
        int minValue;  // the bounds themselves are allowed
        int maxValue;
    };
    enum TableSize : int { MaskTableRows = 17, CpaTableRows = 12 };
    static const MaskTableEntry MaskTable[MaskTableRows];
    static const CpaTableEntry CpaTable[CpaTableRows];

    /* The default option set. */
    rynMakeCallOptionaArgs();
    /* Deep copies of other's sets. */
    rynMakeCallOptionaArgs(const rynMakeCallOptionaArgs& other);
    rynMakeCallOptionaArgs& operator=(const rynMakeCallOptionaArgs& other);
    ~rynMakeCallOptionaArgs();

    /*
     * Rebuilds the object from the pairs of kvs. The working sets and the
     * cached media lists are taken from what was copied; a nested set that
     * kvs lacks gets its default, a media list that it lacks keeps its
     * cached value. Every handle obtained earlier from this object names no
     * set afterwards.
     */
    void copy(unsigned long kvs);
    /* The main set's handle; this object keeps and destroys it. */
    operator unsigned long() const;
    /* Dumps the main set to the log; the password shows as "********". */
    void display();

    void setDefaultOutboundOfferMediaPreferences();
    void setDefaultOutboundAcceptMediaPreferences();
    void setDefaultRTC();
    void setDefaultConnectMask();
    void setDefaultDisconnectMask();
    void setDefaultCPA();

    /* String options: none has a default, none is checked. The pointer
       getters point into the main set, valid while the option is unchanged. */
    void setLineDevice(const CTchar* text);
    void setLineDevice(const char* text);
    void setLineDevice(const std::wstring& text);
    void getLineDevice(CTchar** text) const;
    std::wstring getLineDevice() const;
    void setOutboundProxy(const CTchar* text);
    void setOutboundProxy(const char* text);
    void setOutboundProxy(const std::wstring& text);
    void getOutboundProxy(CTchar** text) const;
    std::wstring getOutboundProxy() const;
    void setCallingNumber(const CTchar* text);
    void setCallingNumber(const char* text);
    void setCallingNumber(const std::wstring& text);
    void getCallingNumber(CTchar** text) const;
    std::wstring getCallingNumber() const;
    void setAuthUserName(const CTchar* text);
    void setAuthUserName(const char* text);
    void setAuthUserName(const std::wstring& text);
    void getAuthUserName(CTchar** text) const;
    std::wstring getAuthUserName() const;
    void setAuthPassword(const CTchar* text);
    void setAuthPassword(const char* text);
    void setAuthPassword(const std::wstring& text);
    void getAuthPassword(CTchar** text) const;
    std::wstring getAuthPassword() const;
    void setFaxMediaFeatureTag(const CTchar* text);
    void setFaxMediaFeatureTag(const char* text);
    void setFaxMediaFeatureTag(const std::wstring& text);
    void getFaxMediaFeatureTag(CTchar** text) const;
    std::wstring getFaxMediaFeatureTag() const;
    void setPassertID(const CTchar* text);
    void setPassertID(const char* text);
    void setPassertID(const std::wstring& text);
    void getPassertID(CTchar** text) const;
    std::wstring getPassertID() const;

    /*
     * Media lists hold 1 to 3 symbols from the allowed set of the list.
     * The three-symbol forms ignore the symbols beyond count. A rejected
     * symbol leaves the valid ones before it in the cached list, but the
     * cached count and the main set unchanged.
     */
    void setOutboundOfferMedia(const unsigned int* list, int count);
    void setOutboundOfferMedia(unsigned int media1, unsigned int media2, unsigned int media3, int count);
    void setOutboundAcceptMedia(const unsigned int* list, int count);
    void setOutboundAcceptMedia(unsigned int media1, unsigned int media2, unsigned int media3, int count);
    /* The cached list inside this object (changed by later setters) and its count. */
    void getOutbondOfferMedia(unsigned int** list, int* count);
    void getOutboundAcceptMedia(unsigned int** list, int* count);

    /* Merges the pairs of kvs into the RTC entries. */
    void setRTC(unsigned long kvs);
    /* The nested RTC set of the main set; the argument is not used. */
    unsigned long getRTC(unsigned long) const;

    void setConnectMask(unsigned int symbol);
    void clearConnectMask(unsigned int symbol);
    bool getConnectMask(unsigned int symbol) const;
    unsigned long getConnectMask();
    void setDisconnectMask(unsigned int symbol);
    void clearDisconnectMask(unsigned int symbol);
    bool getDisconnectMask(unsigned int symbol) const;
    unsigned long getDisconnectMask();

    /* The value is range-checked by validate(), not here. */
    void setCPA(unsigned int symbol, int value);
    int getCPA(unsigned int symbol) const;
    unsigned long getCPA() const;

    /* Throws unless the masks and the CPA values are acceptable. */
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
