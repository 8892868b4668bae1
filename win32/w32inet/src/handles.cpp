// The table of HINTERNET handles.
#include <map>
#include <mutex>

#include "internet_internal.h"

namespace zun::inet {

namespace {

// The lock guards both the map and the next number. The map's shared pointers keep an object alive
// while its handle is open.
struct Table {
  std::mutex lock;
  std::map<ULONG_PTR, std::shared_ptr<Object>> objects;
  ULONG_PTR next = 0x00CC0004;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

Object::~Object() = default;

HINTERNET insertObject(std::shared_ptr<Object> object) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  ULONG_PTR n = t.next;
  t.next += 4;
  if (t.next > 0x7FFFFFF0) t.next = 0x00CC0004;
  // The handle must be stored before the move below, which leaves object empty.
  object->handle = reinterpret_cast<HINTERNET>(n);
  t.objects[n] = std::move(object);
  return reinterpret_cast<HINTERNET>(n);
}

// The caller gets a share of the object, so it stays valid even if another thread closes the
// handle meanwhile.
std::shared_ptr<Object> findObject(HINTERNET h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(h));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// Tells two failures apart: an unknown handle keeps findObject's error, while a live handle of
// another kind gets the incorrect type error.
std::shared_ptr<Object> findObjectOf(HINTERNET h, std::initializer_list<Kind> kinds) {
  auto o = findObject(h);
  if (!o) return nullptr;
  for (Kind k : kinds) {
    if (o->kind == k) return o;
  }
  SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  return nullptr;
}

std::shared_ptr<Object> connectionTo(HINTERNET h, DWORD service) {
  auto connect = findObjectOf(h, {Kind::Connect});
  // A connection for another service, such as an FTP one given to an HTTP call, counts as a handle
  // of the wrong type.
  if (connect && connect->service != service) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return connect;
}

// Removes the object and then, generation by generation, everything whose parent chain leads to
// it: a session takes its connections, and these take their requests. Returns false for an unknown
// handle and sets no error itself. The closed list is declared before the guard, so it is
// destroyed after the unlock.
bool closeObject(HINTERNET h) {
  std::vector<std::shared_ptr<Object>> closed;  // destroyed outside the lock
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(h));
  if (it == t.objects.end()) return false;
  std::vector<Object*> gone{it->second.get()};
  closed.push_back(it->second);
  t.objects.erase(it);
  // As on Windows, closing a handle closes every handle made from it.
  for (size_t i = 0; i < gone.size(); ++i) {
    for (auto c = t.objects.begin(); c != t.objects.end();) {
      if (c->second->parent.get() == gone[i]) {
        gone.push_back(c->second.get());
        closed.push_back(c->second);
        // erase returns the following entry, so the loop must not advance as well.
        c = t.objects.erase(c);
      } else {
        ++c;
      }
    }
  }
  return true;
}

// Climbs to the object without a parent. The reference stays good as long as o lives, since each
// child owns a share of its parent.
const Object& sessionOf(const Object& o) {
  const Object* p = &o;
  while (p->parent) p = p->parent.get();
  return *p;
}

}  // namespace zun::inet
