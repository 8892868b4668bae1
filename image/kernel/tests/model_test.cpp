// Random sequences of creations, deletions and attribute calls over two
// contexts, checked against a small model of the object trees.
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// One object ever created; its record may be dead or freed since.
struct Node {
  // Index into contexts_, so 1 - context is the other one.
  int context;
  ImgObject handle;
  bool alive;
  std::string name;  // empty: no name
  std::intptr_t width;
  // Indices rather than pointers, since nodes_ moves its elements as it grows. A deleted child
  // stays listed until its record is reused or its parent is deleted.
  std::vector<int> children;  // the chain of child records, by node
};

class Model {
 public:
  explicit Model(std::uint32_t seed) : random_(seed) {
    for (ImgContext& context : contexts_) context = Ipi004(nullptr);
  }
  ~Model() {
    // Also runs when a test stops early, and closes contexts that still hold live objects.
    for (ImgContext context : contexts_) EXPECT_EQ(Ipi001(context), 0);
  }

  void step() {
    // Creation gets two of the five cases, so the trees tend to grow despite deletions that take
    // whole subtrees.
    switch (pick(5)) {
      case 0:
      case 1:
        create();
        break;
      case 2:
        remove();
        break;
      case 3:
        setAndGetWidth();
        break;
      default:
        findByName();
        break;
    }
  }

  // Every record of both trees sits where the model says, and every handle
  // ever made answers as its object's state says, in its context and the other.
  void check() {
    for (int c = 0; c < 2; ++c) checkChain(contexts_[c]->firstObject, top_[c]);
    for (const Node& node : nodes_) {
      const bool live = node.alive;
      EXPECT_EQ(Ipi097(contexts_[node.context], node.handle) != nullptr, live);
      // A handle must be refused by the other context even while its object lives.
      EXPECT_EQ(Ipi097(contexts_[1 - node.context], node.handle), nullptr);
      if (live) {
        EXPECT_EQ(get(node, "xDimension"), node.width);
      }
    }
  }

 private:
  // The distribution includes both bounds, hence n - 1; n must be at least 1, so callers rule out
  // empty lists first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::intptr_t get(const Node& node, const char* name) {
    std::intptr_t value = 0;
    const ImgAttr pair{name, reinterpret_cast<std::intptr_t>(&value)};
    EXPECT_EQ(Ipi005(contexts_[node.context], node.handle, &pair, 1), 0);
    return value;
  }

  std::vector<int> liveNodes(int context) const {
    std::vector<int> live;
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
      if (nodes_[i].alive && nodes_[i].context == context) live.push_back(i);
    }
    return live;
  }

  void create() {
    const int c = pick(2);
    const std::vector<int> live = liveNodes(c);
    // Half the time, if the context has a live object, the new one becomes a child of one of them;
    // -1 means top level.
    const int parent = !live.empty() && pick(2) ? live[pick(static_cast<int>(live.size()))] : -1;
    static const char* const kNames[] = {"", "a", "b", "c"};
    const std::string name = kNames[pick(4)];
    const std::intptr_t width = pick(1000) + 1;
    const ImgAttr pairs[] = {{"xDimension", width}};
    ImgObject parentHandle = parent >= 0 ? nodes_[parent].handle : nullptr;
    ImgObject handle = Ipi000b(contexts_[c], name.empty() ? nullptr : name.c_str(), parentHandle, pairs, 1);
    ASSERT_NE(handle, nullptr);
    // Dead nodes are compared too: a reused record must still come with a new handle, or an old
    // handle would reach the new object.
    for (const Node& node : nodes_) ASSERT_NE(node.handle, handle) << "an id is never handed out twice";
    nodes_.push_back({c, handle, true, name, width, {}});
    // Taken only after push_back, which can move the nodes and would leave a reference to a
    // parent's children dangling.
    std::vector<int>& chain = parent >= 0 ? nodes_[parent].children : top_[c];
    const int index = static_cast<int>(nodes_.size()) - 1;
    for (int& slot : chain) {
      if (!nodes_[slot].alive) {
        // The new node takes over the dead one's place in the chain, so the walk order stays. The
        // old node remains in nodes_, where its handle is still tested.
        slot = index;  // the first dead record is reused
        return;
      }
    }
    chain.push_back(index);
  }

  // Models the loss of a whole subtree: the nodes die at every depth and their records leave the
  // chains, so none of them can be reused.
  void forget(std::vector<int>& chain) {
    for (int i : chain) {
      nodes_[i].alive = false;
      forget(nodes_[i].children);
    }
    chain.clear();
  }

  void remove() {
    if (nodes_.empty()) return;
    // Drawn from every node ever made, so deleting a dead object is tried as well.
    Node& node = nodes_[pick(static_cast<int>(nodes_.size()))];
    const int c = pick(4) == 0 ? 1 - node.context : node.context;  // sometimes the wrong context
    const bool valid = node.alive && c == node.context;
    EXPECT_EQ(Ipi002(contexts_[c], node.handle), valid ? 0 : IPI_INVALID_INSTANCE);
    if (valid) {
      // The node itself keeps its place in its parent's chain as a dead record that create can
      // reuse; only its descendants disappear.
      node.alive = false;
      forget(node.children);
    }
  }

  void setAndGetWidth() {
    if (nodes_.empty()) return;
    Node& node = nodes_[pick(static_cast<int>(nodes_.size()))];
    // Ranges from 0 to 1048575, so a width of 0 is tried too, which create never uses.
    const std::intptr_t width = pick(1 << 20);
    EXPECT_EQ(Ipi006a(contexts_[node.context], node.handle, "xDimension", width),
              node.alive ? 0 : IPI_INVALID_INSTANCE);
    if (node.alive) node.width = width;
  }

  // The live node named name met first in the walk: a record, the rest of
  // its chain, then its children.
  int firstNamed(const std::vector<int>& chain, std::size_t from, const std::string& name) const {
    if (from >= chain.size()) return -1;
    const Node& node = nodes_[chain[from]];
    if (node.alive && node.name == name) return chain[from];
    // Later siblings, with everything below them, win over this node's own children. If the first
    // record has a child "a" and the second is itself named "a", the second is found.
    const int later = firstNamed(chain, from + 1, name);
    return later >= 0 ? later : firstNamed(node.children, 0, name);
  }

  void findByName() {
    const int c = pick(2);
    static const char* const kNames[] = {"a", "b", "c"};
    const std::string name = kNames[pick(3)];
    const int expected = firstNamed(top_[c], 0, name);
    // Names repeat often, so comparing handles checks the walk order and not merely that some
    // object matches.
    EXPECT_EQ(Ipi099(contexts_[c], nullptr, name.c_str()), expected >= 0 ? nodes_[expected].handle : nullptr);
  }

  void checkChain(const ImgObjectRecord* record, const std::vector<int>& chain) {
    // Steps through the list of records and the model's chain together; each index must meet its
    // record in the same position.
    for (int index : chain) {
      ASSERT_NE(record, nullptr);
      const Node& node = nodes_[index];
      EXPECT_EQ(record->alive, node.alive ? 1 : 0);
      if (node.alive) {
        EXPECT_EQ(imgHandleOf(record), node.handle);
        checkChain(record->firstChild, node.children);
      } else {
        // A dead record stays linked but must have given up its children.
        EXPECT_EQ(record->firstChild, nullptr);
      }
      record = record->next;
    }
    // Catches records beyond those the model knows.
    EXPECT_EQ(record, nullptr);
  }

  std::mt19937 random_;
  ImgContext contexts_[2];
  std::vector<Node> nodes_;
  std::vector<int> top_[2];
};

TEST(ObjectModel, RandomSequencesMatchTheModel) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    Model model(seed);
    for (int i = 0; i < 300; ++i) {
      model.step();
      // Checks after steps 25, 50 and so on up to 300, since each check visits every node made so
      // far.
      if (i % 25 == 24) model.check();
      // A fatal assertion inside a Model method only leaves that method, so the loop has to ask
      // for it before going on with a model that no longer matches.
      if (testing::Test::HasFatalFailure()) return;
    }
    model.check();
  }
}

}  // namespace
