// The database classes over the drawing's storage: opened objects counted in the ledger,
// symbol tables and their iterators, dictionaries, zvdbEntGet and entity names.
#include "host/database.h"

#include <cstdio>

#include "host/session.h"
#include "host/wildcard.h"

// Defines the class descriptor and isA() for one class. The descriptor is a function-local static
// whose initializer calls the parent's desc(), so a parent is always built before its child,
// whatever order the classes are first used in.
#define ZVRX_DEFINE_CLASS(Name, Parent)                  \
    const ZvRxClass* Name::desc() {                      \
        static const ZvRxClass c(#Name, Parent::desc()); \
        return &c;                                       \
    }                                                    \
    const ZvRxClass* Name::isA() const { return Name::desc(); }

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::TableKind;
using zv::host::Tag;
using zv::host::ValueType;

// The second name is the parent in the run-time class tree, which the class check in
// zvdbOpenObject relies on. It has to agree with the C++ base class: a layer record must pass as a
// symbol table record and as an object.
ZVRX_DEFINE_CLASS(ZvDbObject, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvDbEntity, ZvDbObject)
ZVRX_DEFINE_CLASS(ZvDbSymbolTableRecord, ZvDbObject)
ZVRX_DEFINE_CLASS(ZvDbBlockTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbDimStyleTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbLinetypeTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbTextStyleTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbRegAppTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbOtherTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbLayerTableRecord, ZvDbSymbolTableRecord)
ZVRX_DEFINE_CLASS(ZvDbSymbolTable, ZvDbObject)
ZVRX_DEFINE_CLASS(ZvDbDictionary, ZvDbObject)
ZVRX_DEFINE_CLASS(ZvDbMaterial, ZvDbObject)
ZVRX_DEFINE_CLASS(ZvDbDatabase, ZvRxObject)
ZVRX_DEFINE_CLASS(ZvDbHostApplicationServices, ZvRxObject)

const ZvDbObjectId ZvDbObjectId::kNull;

namespace {

// The open database whose drawing has `serial`, or null.
ZvDbDatabase* databaseOf(uint64_t serial) {
    // An id holds a drawing's serial and not a pointer, so it may outlive its drawing. Once the
    // document is closed the search finds nothing, and callers answer kZvNoDatabase.
    ZvApDocManager* docs = zvDocManagerPtr();
    for (int i = 0; i < docs->documentCount(); ++i) {
        ZvApDocument* doc = docs->document(i);
        if (doc->drawing().serial() == serial) return doc->database();
    }
    return nullptr;
}

ZvString hexHandle(uint64_t handle) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(handle));
    return zv::fromUtf8(buf);
}

}  // namespace

// --- objects -------------------------------------------------------------------------------

ZvDbObject::ZvDbObject(ZvDbDatabase* database, ZvDbObjectId id) : m_database(database), m_id(id) {
    // Every object made is counted here and taken off in the destructor, so the ledger shows those
    // still open. Symbol tables go through this constructor too, with a null id.
    zv::host::ledgerAddOpenObject();
}

ZvDbObject::~ZvDbObject() { zv::host::ledgerRemoveOpenObject(); }

const Drawing& ZvDbObject::drawing() const { return m_database->drawing(); }

// A null id belongs to an object without a record of its own, such as a ZvDbSymbolTable. The test
// has to come first, since there is no index to look up.
bool ZvDbObject::isErased() const {
    return !m_id.isNull() && drawing().object(m_id.index()).erased;
}

ZvStringView ZvDbObject::typeName() const {
    return m_id.isNull() ? ZvStringView() : drawing().typeName(m_id.index());
}

// Destroys the object, so the pointer must not be used afterwards, and the object must have been
// made with new. This ends what zvdbOpenObject or getSymbolTable began.
int ZvDbObject::close() {
    delete this;
    return kZvOk;
}

ZvStringView ZvDbEntity::layer() const { return drawing().layerName(m_id.index()); }

// An entity without group 62 has colour 256, which is BYLAYER.
int ZvDbEntity::colorIndex() const {
    const Tag* t = drawing().findTag(m_id.index(), 62);
    return t ? static_cast<int>(drawing().integer(*t)) : 256;
}

// The caller receives a pointer into the drawing's own text and must not free it. A record without
// group 2 gives an empty string and not null, which lets name() build its copy without a check.
int ZvDbSymbolTableRecord::getName(const ZvChar*& name) const {
    const Tag* t = drawing().findTag(m_id.index(), 2);
    // Interned texts are null-terminated and live as long as the drawing.
    name = t ? drawing().text(t->aux).data() : u"";
    return kZvOk;
}

ZvString ZvDbSymbolTableRecord::name() const {
    const ZvChar* n = nullptr;
    getName(n);
    return n;
}

// A layer that is switched off stores its colour as a negative number, so -3 is returned as 3. A
// layer without group 62 has colour 7.
int ZvDbLayerTableRecord::colorIndex() const {
    const Tag* t = drawing().findTag(m_id.index(), 62);
    if (!t) return 7;
    const int64_t colour = drawing().integer(*t);
    return colour < 0 ? static_cast<int>(-colour) : static_cast<int>(colour);
}

// A material keeps its name in group 1, where symbol table records use group 2.
ZvString ZvDbMaterial::name() const {
    const Tag* t = drawing().findTag(m_id.index(), 1);
    return t ? ZvString(drawing().text(t->aux)) : ZvString();
}

// The object of the class its type calls for.
ZvDbObject* zvdbMakeObject(ZvDbDatabase* db, ZvDbObjectId id) {
    const Drawing& d = db->drawing();
    const zv::host::ObjectRecord& rec = d.object(id.index());
    ZvStringView type = d.text(rec.type);
    // Tested before the type names: whatever lies in a space is an entity, whatever its type. A
    // type with no class of its own ends as a plain ZvDbObject. The index is not checked here, so
    // callers must do that first, and they own the new object.
    if (rec.space != zv::host::Space::kNone) return new ZvDbEntity(db, id);
    if (type == u"DICTIONARY") return new ZvDbDictionary(db, id);
    if (type == u"MATERIAL") return new ZvDbMaterial(db, id);
    if (type == u"LAYER") return new ZvDbLayerTableRecord(db, id);
    if (type == u"BLOCK_RECORD") return new ZvDbBlockTableRecord(db, id);
    if (type == u"DIMSTYLE") return new ZvDbDimStyleTableRecord(db, id);
    if (type == u"LTYPE") return new ZvDbLinetypeTableRecord(db, id);
    if (type == u"STYLE") return new ZvDbTextStyleTableRecord(db, id);
    if (type == u"APPID") return new ZvDbRegAppTableRecord(db, id);
    if (type == u"VIEW" || type == u"UCS" || type == u"VPORT")
        return new ZvDbOtherTableRecord(db, id);
    return new ZvDbObject(db, id);
}

int zvdbOpenObject(ZvDbObject*& object, ZvDbObjectId id, ZvDb::OpenMode mode, bool openErased,
                   const ZvRxClass* required) {
    // Cleared first, so every failure leaves a null pointer. The checks then run in the order in
    // which each one makes the next possible: the id, its drawing, the index range, the erased
    // mark and last the class.
    object = nullptr;
    if (id.isNull()) return kZvNullObjectId;
    ZvDbDatabase* db = databaseOf(id.drawingSerial());
    if (!db) return kZvNoDatabase;
    if (id.index() >= db->drawing().objectCount()) return kZvNullObjectId;
    if (db->drawing().object(id.index()).erased && !openErased) return kZvWasErased;
    ZvDbObject* made = zvdbMakeObject(db, id);
    // The class is known only once the object exists. A mismatch deletes it again, which also
    // takes it off the ledger.
    if (required && !made->isKindOf(required)) {
        delete made;
        return kZvNotThatKindOfClass;
    }
    object = made;
    return kZvOk;
}

// --- symbol tables -------------------------------------------------------------------------

ZvDbSymbolTable::ZvDbSymbolTable(ZvDbDatabase* database, TableKind kind)
    : ZvDbObject(database, ZvDbObjectId()), m_kind(kind) {}

// The iterator comes back already placed on its first record, and the caller must delete it. It
// keeps the database and the table kind but not this object, so the table may be closed while the
// iterator is in use.
int ZvDbSymbolTable::newIterator(ZvDbSymbolTableIterator*& iterator, bool atBeginning,
                                 bool skipDeleted) const {
    iterator = new ZvDbSymbolTableIterator(m_database, m_kind);
    iterator->start(atBeginning, skipDeleted);
    return kZvOk;
}

// On failure `id` is null. A record that is found but erased is reported as missing unless
// `getErased` is set.
int ZvDbSymbolTable::getAt(const ZvChar* name, ZvDbObjectId& id, bool getErased) const {
    id = ZvDbObjectId();
    if (!name) return kZvKeyNotFound;
    ObjectIndex i = drawing().findTableRecord(m_kind, name);
    if (i == zv::host::kNoObject || (drawing().object(i).erased && !getErased))
        return kZvKeyNotFound;
    id = ZvDbObjectId(drawing().serial(), i);
    return kZvOk;
}

bool ZvDbSymbolTable::has(const ZvChar* name) const {
    ZvDbObjectId id;
    return getAt(name, id) == kZvOk;
}

ZvDbSymbolTableIterator::ZvDbSymbolTableIterator(ZvDbDatabase* database, TableKind kind)
    : m_database(database), m_kind(kind) {}

// Moves over erased records in the given direction and stops at the first live one or just outside
// the table, where done() is true. With records 0 to 3 and 1 and 2 erased, going forward from 1
// reaches 3 and going back from 2 reaches 0.
void ZvDbSymbolTableIterator::skip(bool forward) {
    if (!m_skipDeleted) return;
    const auto& t = m_database->drawing().table(m_kind);
    while (m_pos >= 0 && m_pos < static_cast<long>(t.size()) &&
           m_database->drawing().object(t[static_cast<size_t>(m_pos)]).erased)
        m_pos += forward ? 1 : -1;
}

// Starting at the end walks the table backwards. An empty table gives position 0 or -1, and both
// count as done.
void ZvDbSymbolTableIterator::start(bool atBeginning, bool skipDeleted) {
    m_skipDeleted = skipDeleted;
    const auto& t = m_database->drawing().table(m_kind);
    m_pos = atBeginning ? 0 : static_cast<long>(t.size()) - 1;
    skip(atBeginning);
}

// The position is signed because a backward walk ends at -1.
bool ZvDbSymbolTableIterator::done() const {
    const auto& t = m_database->drawing().table(m_kind);
    return m_pos < 0 || m_pos >= static_cast<long>(t.size());
}

// Once the walk has left the table at either end, stepping back does not return to it; only
// start() does. `skipDeleted` replaces the setting given earlier.
void ZvDbSymbolTableIterator::step(bool forward, bool skipDeleted) {
    if (done()) return;
    m_skipDeleted = skipDeleted;
    m_pos += forward ? 1 : -1;
    skip(forward);
}

int ZvDbSymbolTableIterator::getRecordId(ZvDbObjectId& id) const {
    if (done()) {
        id = ZvDbObjectId();
        return kZvNullObjectId;
    }
    const Drawing& d = m_database->drawing();
    id = ZvDbObjectId(d.serial(), d.table(m_kind)[static_cast<size_t>(m_pos)]);
    return kZvOk;
}

// An iterator that does not skip erased records can stand on one; opening it then fails unless
// `openErased` is set. At the end of the table the status comes from getRecordId and `record`
// stays null.
int ZvDbSymbolTableIterator::getRecord(ZvDbSymbolTableRecord*& record, ZvDb::OpenMode mode,
                                       bool openErased) const {
    record = nullptr;
    ZvDbObjectId id;
    if (int s = getRecordId(id); s != kZvOk) return s;
    return zvdbOpenObject(record, id, mode, openErased);
}

// --- dictionaries --------------------------------------------------------------------------

int ZvDbDictionary::getAt(const ZvChar* name, ZvDbObjectId& id) const {
    id = ZvDbObjectId();
    // Only the material dictionary has entries to look up here; any other dictionary answers that
    // the key is not found. Names are compared exactly, so "steel" does not find "Steel".
    if (!name || m_id.index() != drawing().materialDictionary()) return kZvKeyNotFound;
    for (const auto& e : drawing().materials())
        if (e.name == name) {
            id = ZvDbObjectId(drawing().serial(), e.object);
            return kZvOk;
        }
    return kZvKeyNotFound;
}

bool ZvDbDictionary::has(const ZvChar* name) const {
    ZvDbObjectId id;
    return getAt(name, id) == kZvOk;
}

uint32_t ZvDbDictionary::numEntries() const {
    if (m_id.index() != drawing().materialDictionary()) return 0;
    return static_cast<uint32_t>(drawing().materials().size());
}

// For a dictionary other than the material one the iterator is done from the start. The caller
// must delete it.
ZvDbDictionaryIterator* ZvDbDictionary::newIterator() const {
    return new ZvDbDictionaryIterator(m_database, m_id.index() == drawing().materialDictionary());
}

ZvDbDictionaryIterator::ZvDbDictionaryIterator(ZvDbDatabase* database, bool isMaterialDictionary)
    : m_database(database), m_materials(isMaterialDictionary) {}

bool ZvDbDictionaryIterator::done() const {
    return !m_materials || m_pos >= m_database->drawing().materials().size();
}

// The pointer leads into the drawing's list of materials, so it holds only as long as that list is
// unchanged. At the end it is null.
const ZvChar* ZvDbDictionaryIterator::name() const {
    return done() ? nullptr : m_database->drawing().materials()[m_pos].name.c_str();
}

ZvDbObjectId ZvDbDictionaryIterator::objectId() const {
    if (done()) return ZvDbObjectId();
    const Drawing& d = m_database->drawing();
    return ZvDbObjectId(d.serial(), d.materials()[m_pos].object);
}

// Tells whether there is an entry after the move. With two entries the first call returns true and
// the second false, so the first entry has to be read before the first call.
bool ZvDbDictionaryIterator::next() {
    if (done()) return false;
    ++m_pos;
    return !done();
}

// --- database ------------------------------------------------------------------------------

int ZvDbDatabase::getSymbolTable(ZvDbSymbolTable*& table, TableKind kind, ZvDb::OpenMode mode) {
    table = nullptr;
    // The cast to an unsigned type makes a negative value very large, so one comparison rejects
    // kinds on both sides of the range.
    if (static_cast<size_t>(kind) >= static_cast<size_t>(TableKind::kCount)) return kZvInvalidInput;
    table = new ZvDbSymbolTable(this, kind);
    return kZvOk;
}

// A drawing without a material dictionary gives a null id, which getMaterialDictionary turns into
// kZvNullObjectId.
ZvDbObjectId ZvDbDatabase::materialDictionaryId() const {
    ObjectIndex i = m_drawing.materialDictionary();
    return i == zv::host::kNoObject ? ZvDbObjectId() : ZvDbObjectId(m_drawing.serial(), i);
}

int ZvDbDatabase::getMaterialDictionary(ZvDbDictionary*& dictionary, ZvDb::OpenMode mode) {
    dictionary = nullptr;
    ZvDbObjectId id = materialDictionaryId();
    if (id.isNull()) return kZvNullObjectId;
    return zvdbOpenObject(dictionary, id, mode);
}

ZvDbObjectId ZvDbDatabase::namedObjectsDictionaryId() const {
    ObjectIndex i = m_drawing.namedObjectDictionary();
    return i == zv::host::kNoObject ? ZvDbObjectId() : ZvDbObjectId(m_drawing.serial(), i);
}

// The header names the current layer by text, so it is looked up on each call. The id is null when
// the layer table has no such name.
ZvDbObjectId ZvDbDatabase::clayer() const {
    ObjectIndex i = m_drawing.findTableRecord(TableKind::kLayer, m_drawing.header().clayer);
    return idOf(i);
}

ZvDbObjectId ZvDbDatabase::idOf(ObjectIndex index) const {
    return index == zv::host::kNoObject ? ZvDbObjectId() : ZvDbObjectId(m_drawing.serial(), index);
}

// --- entity names and records --------------------------------------------------------------

int zvdbGetPqsName(zv_name name, ZvDbObjectId id) {
    // The checks match those of zvdbOpenObject except for the erased mark, so an erased object
    // still gets a name. On failure `name` is left untouched.
    if (id.isNull()) return kZvNullObjectId;
    ZvDbDatabase* db = databaseOf(id.drawingSerial());
    if (!db) return kZvNoDatabase;
    if (id.index() >= db->drawing().objectCount()) return kZvNullObjectId;
    zv::host::makeEntityName(db->drawing(), id.index(), name);
    return kZvOk;
}

// The reverse of zvdbGetPqsName. `id` is cleared before the name is resolved, so a failure never
// leaves an old id behind.
int zvdbGetObjectId(ZvDbObjectId& id, const zv_name name) {
    Drawing* d = nullptr;
    ObjectIndex i = zv::host::kNoObject;
    id = ZvDbObjectId();
    if (!zv::host::resolveEntityName(name, d, i)) return kZvNullObjectId;
    id = ZvDbObjectId(d->serial(), i);
    return kZvOk;
}

namespace {

// One record of a drawing group, as the host hands it out.
resbuf* recordOf(const Drawing& d, const Tag& t) {
    resbuf* rb = zvutNewRb(t.code);
    // Goes through a ZvString because zvutNewString takes a null-terminated text, which a view
    // does not promise.
    auto setText = [&](ZvStringView text) {
        ZvString s(text);
        zvutNewString(s.c_str(), rb->resval.rstring);
    };
    switch (t.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            // The value is a string only under a string group code. Under any other code the
            // record keeps what zvutNewRb gave it, as rstring would not be the member that readers
            // of that code use.
            if (zvIsStringGroup(t.code)) setText(d.text(t.aux));
            break;
        case ValueType::kReal:
            rb->resval.rreal = d.real(t);
            break;
        case ValueType::kPoint: {
            const zv::host::Point3& p = d.point(t);
            rb->resval.rpoint[0] = p.x;
            rb->resval.rpoint[1] = p.y;
            rb->resval.rpoint[2] = p.z;
            break;
        }
        case ValueType::kInt16:
        case ValueType::kBool:
            rb->resval.rint = static_cast<int16_t>(d.integer(t));
            break;
        case ValueType::kInt32:
            rb->resval.rlong = static_cast<int32_t>(d.integer(t));
            break;
        case ValueType::kInt64:
            rb->resval.rint64 = d.integer(t);
            break;
        case ValueType::kHandle:
            // Under a string group code a handle is handed out as hex text, so 0x2F becomes "2F".
            if (zvIsStringGroup(t.code)) {
                setText(hexHandle(d.handle(t)));
            } else {
                // A reference to another object: its entity name (a null name when the
                // handle names nothing in the drawing).
                zv::host::makeEntityName(d, d.findByHandle(d.handle(t)), rb->resval.rlname);
            }
            break;
    }
    return rb;
}

// Keeps the last record so that adding needs no walk along the chain. add() takes a single record:
// with a linked list, the next add() would cut off what follows its first record.
struct ChainBuilder {
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    void add(resbuf* rb) {
        if (tail)
            tail->rbnext = rb;
        else
            head = rb;
        tail = rb;
    }
};

// Whether an application name matches one of the requested patterns.
bool appRequested(ZvStringView app, const resbuf* apps) {
    // The list may hold records that are not strings; they are passed over. One matching pattern
    // is enough, and an empty list matches nothing.
    ZvString name(app);
    for (const resbuf* a = apps; a; a = a->rbnext) {
        if (!zvIsStringGroup(a->restype) || !a->resval.rstring) continue;
        if (zvutWcMatchEx(name.c_str(), a->resval.rstring, true)) return true;
    }
    return false;
}

// Builds the chain in a fixed order: entity name (-1), type (0), handle (5), a layer if one must
// be supplied, the object's own groups, then extended data (-3). Returns null when the name does
// not resolve. The caller owns the whole chain and must release it.
resbuf* entGet(const zv_name entity, const resbuf* apps, bool withXdata) {
    Drawing* d = nullptr;
    ObjectIndex i = zv::host::kNoObject;
    if (!zv::host::resolveEntityName(entity, d, i)) return nullptr;
    ChainBuilder chain;
    resbuf* name = zvutNewRb(-1);
    name->resval.rlname[0] = entity[0];
    name->resval.rlname[1] = entity[1];
    chain.add(name);
    resbuf* type = zvutNewRb(0);
    ZvString typeText(d->typeName(i));
    zvutNewString(typeText.c_str(), type->resval.rstring);
    chain.add(type);
    const zv::host::ObjectRecord& rec = d->object(i);
    resbuf* handle = zvutNewRb(5);
    ZvString hex = hexHandle(rec.handle);
    zvutNewString(hex.c_str(), handle->resval.rstring);
    chain.add(handle);
    // Only objects in a space are given a layer; table records and dictionaries lie in none and go
    // without.
    bool entityObject = rec.space != zv::host::Space::kNone;
    if (entityObject && !d->findTag(i, 8)) {
        // An entity always answers with its layer, also when its record leaves it out.
        resbuf* layer = zvutNewRb(8);
        // An empty layer name is answered as layer "0".
        ZvString l(d->layerName(i).empty() ? ZvStringView(u"0") : d->layerName(i));
        zvutNewString(l.c_str(), layer->resval.rstring);
        chain.add(layer);
    }
    for (const Tag& t : d->tags(i)) chain.add(recordOf(*d, t));
    if (withXdata && apps) {
        // The marker is made with the first record taken, so a chain without matching data has no
        // empty -3 group.
        resbuf* marker = nullptr;
        bool taking = false;
        for (const Tag& t : d->xdata(i)) {
            // A 1001 group opens the data of one application, and its verdict holds until the next
            // 1001. If the pattern is "AB*" and the sections are ABC and XYZ, the records of ABC
            // are taken, its 1001 included, and those from the second 1001 on are dropped.
            if (t.code == 1001) taking = appRequested(d->text(t.aux), apps);
            if (!taking) continue;
            if (!marker) {
                marker = zvutNewRb(-3);
                chain.add(marker);
            }
            chain.add(recordOf(*d, t));
        }
    }
    return chain.head;
}

}  // namespace

resbuf* zvdbEntGet(const zv_name entity) { return entGet(entity, nullptr, false); }

// With null `apps` the answer is the same as that of zvdbEntGet.
resbuf* zvdbEntGetX(const zv_name entity, const resbuf* apps) { return entGet(entity, apps, true); }
