#pragma once
// Where rows live. The routes speak only to this interface, with filters as
// parsed trees, so a store for another database can take the place of the
// embedded one without touching them.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "server/filter.h"
#include "server/schema.h"

namespace kelvari::server {

enum class StoreStatus {
  OK,
  NOT_FOUND,  // no such row, or not one of the caller's rows
  CONFLICT,   // a uniqueness rule (or the one-row rule) refused the write
  FAILED,     // the database failed; the write did not happen
  // The database cannot be reached (connection lost, server down or
  // restarting). A write cut off this way may or may not have been saved.
  UNAVAILABLE,
};

struct SortKey {
  std::string path;  // a path accepted by resolve_field, or "@random"
  bool descending = false;
};

struct ListQuery {
  const FilterNode* filter = nullptr;  // nullptr: every row
  std::vector<SortKey> sort;
  int64_t page = 1;
  int64_t per_page = 30;
  bool skip_total = false;
  std::string owner;  // only rows of this owner account ("" for every row)
  // Rows are taken in order until their texts and JSON values pass this
  // many bytes (the first row always); 0: no bound.
  int64_t max_bytes = 0;
  // The caller answers rows as the record routes do (record_text.h), and
  // takes a row's text from ListResult::texts where the store holds it: that
  // row's item then holds its fields but the JSON ones.
  bool record_texts = false;
};

struct ListResult {
  std::vector<Dict> items;
  int64_t total = -1;      // -1 when the total was skipped
  bool cut_short = false;  // rows of the page were left out for `max_bytes`
  // With ListQuery::record_texts: beside each item, its whole record's text,
  // or nullptr for an item that is the whole row. Empty when none is held.
  std::vector<std::shared_ptr<const std::string>> texts;
};

// One read of a batch (RecordStore::read_batch): the first row whose `field`
// holds `value` (as find_by) when `field` is set, else a page (as list).
struct BatchRead {
  const CollectionSpec* spec = nullptr;
  std::string field;
  std::string value;
  ListQuery query;
  // Inside a unit of work: the rows read are locked, as `get` locks its row,
  // until the unit ends. Outside one it changes nothing.
  bool lock = false;
  Dict row;
  ListResult page;
  StoreStatus status = StoreStatus::OK;
};

// A row is a Dict with "id", "created", "updated", the owner column (for owned
// collections), the password column (for account collections) and its fields;
// a field without a value is null.
// Said by a unit of work just before its last write, when nothing after that
// write can turn the unit down: a store may then send the commit along with
// the write, in one round trip. The write still answers its own status, and a
// refused write commits nothing. The hint lives on the thread, so that it
// passes through stores that wrap the unit; it holds for the next write only,
// and one left unused ends with its unit of work.
inline bool& commit_hint() {
  static thread_local bool hint = false;
  return hint;
}
inline void commit_with_next_write() { commit_hint() = true; }
// Answers whether the hint was given, and clears it.
inline bool take_commit_hint() { return std::exchange(commit_hint(), false); }

// Set by a thread that must not wait for the database (an I/O thread trying
// a list that may be answered from memory): a store that would have to wait
// answers UNAVAILABLE at once instead, and says so in `refused`.
struct WaitRefusal {
  bool active = false;
  bool refused = false;
};
inline WaitRefusal& wait_refusal() {
  static thread_local WaitRefusal refusal;
  return refusal;
}

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // Creates what is missing for the schema (tables, columns, indexes).
  virtual bool open(const Schema& schema, std::string& error) = 0;
  virtual void close() = 0;

  virtual StoreStatus insert(const CollectionSpec& spec, const Dict& row) = 0;
  // Inserts the rows whose values of `unique_columns` (one of the collection's
  // uniqueness rules) no row holds yet, and skips the others without failing
  // the unit of work. Stores that can skip in the statement itself override
  // this: a refused insert ends the whole transaction on some databases.
  virtual StoreStatus insert_missing(const CollectionSpec& spec, const std::vector<Dict>& rows,
                                     const std::vector<std::string>& unique_columns) {
    (void)unique_columns;
    for (const Dict& row : rows) {
      const StoreStatus status = insert(spec, row);
      if (status != StoreStatus::OK && status != StoreStatus::CONFLICT) return status;
    }
    return StoreStatus::OK;
  }
  // Inserts rows of one or more collections in order and stops at the first
  // that is refused, whose status it answers (the rows before it stay written
  // until the unit of work they are part of ends). Stores may send them to
  // the database together.
  struct NewRow {
    const CollectionSpec* spec = nullptr;
    Dict row;
  };
  virtual StoreStatus insert_all(const std::vector<NewRow>& rows) {
    for (const NewRow& row : rows) {
      const StoreStatus status = insert(*row.spec, row.row);
      if (status != StoreStatus::OK) return status;
    }
    return StoreStatus::OK;
  }
  // `owner` restricts the operation to that owner's rows ("" for any row).
  virtual StoreStatus get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) = 0;
  virtual StoreStatus find_by(const CollectionSpec& spec, std::string_view field, std::string_view value,
                              Dict& out) = 0;
  // Applies `changes` (column -> value, "updated" included) and answers the row.
  virtual StoreStatus update(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                             const Dict& changes, Dict& out) = 0;
  // The same for a caller that has no use for the row: a store may leave out
  // reading it back.
  virtual StoreStatus update_unread(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                                    const Dict& changes) {
    Dict unused;
    return update(spec, id, owner, changes, unused);
  }
  virtual StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) = 0;
  virtual StoreStatus list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) = 0;

  // Independent reads, each answered in its own status; a store may send them
  // to the database together.
  virtual void read_batch(std::vector<BatchRead>& reads) {
    for (BatchRead& read : reads)
      read.status = read.field.empty() ? list(*read.spec, read.query, read.page)
                                       : find_by(*read.spec, read.field, read.value, read.row);
  }

  // How many rows a collection holds and the newest "updated" stamp among
  // them ("" for none), as a list sorted by that stamp tells them; for what
  // keeps a copy of a collection beside the store and checks it is current.
  virtual StoreStatus count_and_newest(const CollectionSpec& spec, int64_t& count, std::string& newest) {
    ListQuery query;
    query.sort = {{"updated", true}};
    query.per_page = 1;
    ListResult result;
    const StoreStatus status = list(spec, query, result);
    if (status != StoreStatus::OK) return status;
    count = result.total;
    newest = result.items.empty() ? "" : dict_str(result.items.front(), "updated");
    return StoreStatus::OK;
  }

  // Every row of a collection, in an order of the store's own, handed to
  // `each` a page at a time; for what keeps a copy of a collection beside
  // the store.
  virtual StoreStatus scan(const CollectionSpec& spec, const std::function<void(std::vector<Dict>&)>& each) {
    constexpr int64_t PAGE = 500;
    FilterNode after;
    after.field = "id";
    after.op = FilterOp::GREATER;
    after.value.kind = FilterValue::Kind::TEXT;
    for (;;) {
      ListQuery query;
      query.filter = &after;
      query.sort = {{"id", false}};
      query.per_page = PAGE;
      query.skip_total = true;
      ListResult page;
      if (StoreStatus status = list(spec, query, page); status != StoreStatus::OK) return status;
      if (page.items.empty()) return StoreStatus::OK;
      const Dict* last = dict_get(page.items.back(), "id");
      if (!last || !last->is_string()) return StoreStatus::FAILED;
      after.value.text = last->get<std::string>();
      const bool more = static_cast<int64_t>(page.items.size()) == PAGE;
      each(page.items);
      if (!more) return StoreStatus::OK;
    }
  }

  // A unit of work: `work` reads and writes through the store it is handed,
  // whose reads lock what they read; everything it wrote is committed when it
  // answers Ok, and nothing when it answers anything else. Transactions the
  // database had to refuse for a concurrent one are run again, so `work` may
  // run more than once. A write that can only fail with an error (an update
  // without its row read back, or a delete, of a row the unit holds locked;
  // `insert_missing`) may answer Ok before it reaches the database, and go
  // there with the unit's next statement: should it fail then, that
  // statement and every later one answer its failure, and so does the unit.
  virtual StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) = 0;

  // A count that moves after each write of `collection`'s rows through this
  // store (a unit of work once it has ended), so that what a server keeps in
  // memory can tell it is out of date with its own writes.
  virtual uint64_t local_changes(std::string_view collection) const {
    std::lock_guard lock(_changes_mutex);
    auto it = _changes.find(collection);
    return it == _changes.end() ? 0 : it->second.count;
  }
  // The ids of the rows written through this store since its local change
  // count of `collection` stood at `since`, oldest first, and the count they
  // bring it to (`now`). False when not every one is known: too many, or a
  // write that named no single row.
  virtual bool changed_rows(std::string_view collection, uint64_t since, uint64_t& now,
                            std::vector<std::string>& ids) const {
    std::lock_guard lock(_changes_mutex);
    ids.clear();
    auto it = _changes.find(collection);
    now = it == _changes.end() ? 0 : it->second.count;
    if (since > now) return false;
    const uint64_t wanted = now - since;
    if (wanted == 0) return true;
    const std::deque<std::string>& kept = it->second.ids;
    if (wanted > kept.size()) return false;
    for (size_t i = kept.size() - static_cast<size_t>(wanted); i < kept.size(); ++i) {
      if (kept[i].empty()) return false;
      ids.push_back(kept[i]);
    }
    return true;
  }
  // Asks the store to keep a stamp of `collection` in the database itself
  // (before `open`), which writes by every process on it move.
  virtual void watch_changes(std::string collection) { _watched.push_back(std::move(collection)); }
  // The stamp of a watched collection. It may move a moment before the write
  // that moved it is committed, never after. Stores that keep none answer 0.
  virtual StoreStatus change_stamp(const CollectionSpec& spec, int64_t& out) {
    (void)spec;
    out = 0;
    return StoreStatus::OK;
  }
  // A number that stays the same while no other process has committed to
  // the database, read before what it vouches for; nullopt when the store
  // cannot tell, so that whoever keeps a copy must look for changes itself.
  virtual std::optional<uint64_t> outside_writes() { return std::nullopt; }
  // Whether a list of `collection` may be answered without the database,
  // so that a thread that must not wait may try it (see WaitRefusal).
  virtual bool may_list_from_memory(std::string_view collection) const {
    (void)collection;
    return false;
  }

 protected:
  // A write of the row `id` of `collection` ("": of rows not named one by one).
  void note_change(std::string_view collection, std::string_view id = {}) {
    std::lock_guard lock(_changes_mutex);
    auto it = _changes.find(collection);
    if (it == _changes.end()) it = _changes.emplace(std::string(collection), Changes{}).first;
    ++it->second.count;
    it->second.ids.emplace_back(id);
    if (it->second.ids.size() > KEPT_CHANGES) it->second.ids.pop_front();
  }
  void note_changes(const CollectionSpec& spec, const std::vector<Dict>& rows) {
    for (const Dict& row : rows) note_change(spec.name, dict_str(row, "id"));
  }

  std::vector<std::string> _watched;

 private:
  static constexpr size_t KEPT_CHANGES = 256;
  struct Changes {
    uint64_t count = 0;
    std::deque<std::string> ids;  // of the last changes, oldest first
  };
  mutable std::mutex _changes_mutex;
  std::map<std::string, Changes, std::less<>> _changes;
};

// The rows a unit of work wrote, told to the store once it has ended.
class ChangeNotes {
 public:
  void add(const CollectionSpec& spec, std::string_view id) {
    for (const auto& [name, written] : _rows)
      if (*name == spec.name && written == id) return;
    _rows.emplace_back(&spec.name, std::string(id));
  }
  void add_row(const CollectionSpec& spec, const Dict& row) { add(spec, std::string_view(dict_str(row, "id"))); }
  template <typename Note>
  void flush(Note&& note) {
    for (const auto& [name, id] : _rows) note(*name, id);
    _rows.clear();
  }

 private:
  std::vector<std::pair<const std::string*, std::string>> _rows;
};

// Up to `limit` rows of `spec` that the filter text matches, in `sort`'s order;
// FAILED when the text does not parse. `count` asks for the total as well.
inline StoreStatus list_where(RecordStore& store, const CollectionSpec& spec, const std::string& filter, int64_t limit,
                              ListResult& out, std::vector<SortKey> sort = {}, bool count = false) {
  FilterParse parsed = parse_filter(filter);
  if (!parsed.ok) return StoreStatus::FAILED;
  ListQuery query;
  query.filter = &parsed.root;
  query.sort = std::move(sort);
  query.per_page = limit;
  query.skip_total = !count;
  return store.list(spec, query, out);
}

}  // namespace kelvari::server
