// The drawing database as the module sees it: object ids, objects opened for read and closed,
// the symbol tables with their iterators, the material dictionary, the host application
// services, and the entity-record operations zvdbEntGet and zvdbGetPqsName.
#pragma once

#include <cstdint>
#include <memory>

#include "host/drawing.h"
#include "host/resbuf.h"
#include "host/runtime.h"
#include "platform/types.h"

// Database status values (kZvOk is 0).
constexpr int kZvNullObjectId = 10;
constexpr int kZvWasErased = 11;
constexpr int kZvNotThatKindOfClass = 12;
constexpr int kZvKeyNotFound = 13;
constexpr int kZvNotOpenForRead = 14;
constexpr int kZvNoDatabase = 15;  // the object's drawing is not open any more

namespace ZvDb {
enum OpenMode { kForRead = 0, kForWrite = 1, kForNotify = 2 };
}

// An object of an open drawing: the drawing's serial and the object's index. Ids of a drawing
// that has been closed open nothing.
class ZvDbObjectId {
public:
    ZvDbObjectId() = default;
    ZvDbObjectId(uint64_t drawingSerial, zv::host::ObjectIndex index)
        : m_serial(drawingSerial), m_index(index) {}
    static const ZvDbObjectId kNull;
    bool isNull() const { return m_index == zv::host::kNoObject; }
    uint64_t drawingSerial() const { return m_serial; }
    zv::host::ObjectIndex index() const { return m_index; }
    bool operator==(const ZvDbObjectId&) const = default;

private:
    uint64_t m_serial = 0;
    zv::host::ObjectIndex m_index = zv::host::kNoObject;
};

// An opened database object. Open with zvdbOpenObject (or a table or dictionary getter),
// finish with close(), which deletes the object; both are counted in the host's ledger.
class ZvDbObject : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbObject);
    ~ZvDbObject() override;
    ZvDbObjectId objectId() const { return m_id; }
    ZvDbDatabase* database() const { return m_database; }
    bool isErased() const;
    // The object's type name ("LINE", "LAYER", "DICTIONARY", ...); empty for a table.
    ZvStringView typeName() const;
    // Closes and deletes the object. kZvOk.
    int close();

protected:
    ZvDbObject(ZvDbDatabase* database, ZvDbObjectId id);
    const zv::host::Drawing& drawing() const;
    ZvDbDatabase* m_database;
    ZvDbObjectId m_id;

private:
    friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId);
};

class ZvDbEntity : public ZvDbObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbEntity);
    ZvStringView layer() const;
    // Group 62, or 256 (by layer) when the entity has none.
    int colorIndex() const;

protected:
    using ZvDbObject::ZvDbObject;
    friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId);
};

// A record of a symbol table; its name is group 2.
class ZvDbSymbolTableRecord : public ZvDbObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbSymbolTableRecord);
    // `name` points into the database and stays valid while the drawing is open. kZvOk.
    int getName(const ZvChar*& name) const;
    ZvString name() const;

protected:
    using ZvDbObject::ZvDbObject;
    friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId);
};

#define ZV_DB_RECORD_CLASS(Name)                                        \
    class Name : public ZvDbSymbolTableRecord {                         \
    public:                                                             \
        ZVRX_DECLARE_CLASS(Name);                                       \
                                                                        \
    protected:                                                          \
        using ZvDbSymbolTableRecord::ZvDbSymbolTableRecord;             \
        friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId); \
    }
ZV_DB_RECORD_CLASS(ZvDbBlockTableRecord);
ZV_DB_RECORD_CLASS(ZvDbDimStyleTableRecord);
ZV_DB_RECORD_CLASS(ZvDbLinetypeTableRecord);
ZV_DB_RECORD_CLASS(ZvDbTextStyleTableRecord);
ZV_DB_RECORD_CLASS(ZvDbRegAppTableRecord);
ZV_DB_RECORD_CLASS(ZvDbOtherTableRecord);  // views, UCSs, viewports
#undef ZV_DB_RECORD_CLASS

class ZvDbLayerTableRecord : public ZvDbSymbolTableRecord {
public:
    ZVRX_DECLARE_CLASS(ZvDbLayerTableRecord);
    // Group 62 of the layer as a colour index (its absolute value: a layer that is off keeps a
    // negative colour); 7 when the layer has none.
    int colorIndex() const;

protected:
    using ZvDbSymbolTableRecord::ZvDbSymbolTableRecord;
    friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId);
};

class ZvDbSymbolTableIterator;

// A symbol table (opened through ZvDbDatabase::getSymbolTable).
class ZvDbSymbolTable : public ZvDbObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbSymbolTable);
    zv::host::TableKind kind() const { return m_kind; }
    // A new iterator over the records in table order; the caller deletes it. kZvOk.
    int newIterator(ZvDbSymbolTableIterator*& iterator, bool atBeginning = true,
                    bool skipDeleted = true) const;
    // The record named `name` (letter case ignored). kZvOk or kZvKeyNotFound.
    int getAt(const ZvChar* name, ZvDbObjectId& id, bool getErased = false) const;
    bool has(const ZvChar* name) const;

private:
    friend class ZvDbDatabase;
    ZvDbSymbolTable(ZvDbDatabase* database, zv::host::TableKind kind);
    zv::host::TableKind m_kind;
};

class ZvDbSymbolTableIterator {
public:
    ~ZvDbSymbolTableIterator() = default;
    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    int getRecordId(ZvDbObjectId& id) const;
    // Opens the current record (the caller closes it). kZvWasErased for an erased record
    // unless `openErased`.
    int getRecord(ZvDbSymbolTableRecord*& record, ZvDb::OpenMode mode = ZvDb::kForRead,
                  bool openErased = false) const;

private:
    friend class ZvDbSymbolTable;
    ZvDbSymbolTableIterator(ZvDbDatabase* database, zv::host::TableKind kind);
    void skip(bool forward);
    ZvDbDatabase* m_database;
    zv::host::TableKind m_kind;
    long m_pos = 0;
    bool m_skipDeleted = true;
};

class ZvDbDictionaryIterator;

// A dictionary: the material dictionary and the named-object dictionary.
class ZvDbDictionary : public ZvDbObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbDictionary);
    // The entry named `name`, compared exactly as written. kZvOk or kZvKeyNotFound.
    int getAt(const ZvChar* name, ZvDbObjectId& id) const;
    bool has(const ZvChar* name) const;
    uint32_t numEntries() const;
    // A new iterator over the entries in dictionary order; the caller deletes it.
    ZvDbDictionaryIterator* newIterator() const;

protected:
    using ZvDbObject::ZvDbObject;
    friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId);
};

class ZvDbDictionaryIterator {
public:
    const ZvChar* name() const;  // valid while the drawing is open
    ZvDbObjectId objectId() const;
    bool done() const;
    // Moves to the next entry; false at the end.
    bool next();

private:
    friend class ZvDbDictionary;
    ZvDbDictionaryIterator(ZvDbDatabase* database, bool isMaterialDictionary);
    ZvDbDatabase* m_database;
    bool m_materials;
    size_t m_pos = 0;
};

class ZvDbMaterial : public ZvDbObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbMaterial);
    ZvString name() const;

protected:
    using ZvDbObject::ZvDbObject;
    friend ZvDbObject* zvdbMakeObject(ZvDbDatabase*, ZvDbObjectId);
};

// The database of one open drawing.
class ZvDbDatabase : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbDatabase);
    explicit ZvDbDatabase(zv::host::Drawing& drawing) : m_drawing(drawing) {}
    zv::host::Drawing& drawing() const { return m_drawing; }

    // Opens a symbol table (the caller closes it). kZvOk, or kZvInvalidInput for a kind
    // that is not a table.
    int getSymbolTable(ZvDbSymbolTable*& table, zv::host::TableKind kind,
                       ZvDb::OpenMode mode = ZvDb::kForRead);
    // The material dictionary's id (null when the drawing has none) and the dictionary opened
    // (kZvNullObjectId when there is none).
    ZvDbObjectId materialDictionaryId() const;
    int getMaterialDictionary(ZvDbDictionary*& dictionary, ZvDb::OpenMode mode = ZvDb::kForRead);
    ZvDbObjectId namedObjectsDictionaryId() const;
    // The current layer ($CLAYER) as a layer record id (null when it names no layer).
    ZvDbObjectId clayer() const;
    ZvDbObjectId idOf(zv::host::ObjectIndex index) const;

private:
    zv::host::Drawing& m_drawing;
};

// Opens the object `id` as class T (or one derived from it). kZvOk with `object` set (close
// it), kZvNullObjectId, kZvNoDatabase (its drawing is closed), kZvWasErased (unless
// `openErased`) or kZvNotThatKindOfClass; `object` is null on failure.
int zvdbOpenObject(ZvDbObject*& object, ZvDbObjectId id, ZvDb::OpenMode mode,
                   bool openErased = false, const ZvRxClass* required = nullptr);
template <class T>
int zvdbOpenObject(T*& object, ZvDbObjectId id, ZvDb::OpenMode mode, bool openErased = false) {
    ZvDbObject* opened = nullptr;
    int status = zvdbOpenObject(opened, id, mode, openErased, T::desc());
    object = static_cast<T*>(opened);
    return status;
}

// The entity name of an object id. kZvOk, or kZvNullObjectId / kZvNoDatabase.
int zvdbGetPqsName(zv_name name, ZvDbObjectId id);
// The object id of an entity name (kZvOk), for the host's own parts.
int zvdbGetObjectId(ZvDbObjectId& id, const zv_name name);

// A new chain of the object's record: -1 the entity name, 0 the type, then the object's own
// groups as the drawing holds them (points as one record of three reals, handle references
// as entity names, handles 5 and 105 as hex text), no extended data. Null when the name is
// no object of an open drawing. The caller releases the chain with zvutRelRb.
resbuf* zvdbEntGet(const zv_name entity);
// The same, followed by a -3 record and the extended data of the applications whose names
// match a 1001 (or string) record of `apps` ("*" gives all); null `apps`: none.
resbuf* zvdbEntGetX(const zv_name entity, const resbuf* apps);

// The host application services.
class ZvDbHostApplicationServices : public ZvRxObject {
public:
    ZVRX_DECLARE_CLASS(ZvDbHostApplicationServices);
    // The current document's database, or null.
    ZvDbDatabase* workingDatabase() const;
    // The host's root folder (no trailing separator). kZvOk, or kZvError when none is set.
    int getRootFolder(ZvString& folder) const;
    // The base name of the product's help file ("zvhost").
    ZvString getHelpFileBaseName() const;
};

ZvDbHostApplicationServices* zvdbHostApplicationServices();
