// Handler lists with the dispatch rule every window, control and the application follow:
// the handler registered last is called first, calling stops at the first handler that
// reports the event as handled, and the caller runs its default processing only when
// Dispatch reports that none did.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vantrel::kit {

template <typename Arg>
class HandlerList {
 public:
  using Handler = std::function<bool(Arg)>;
  using Token = std::uint64_t;

  Token Add(Handler handler) {
    const Token token = ++lastToken_;
    entries_.push_back({token, std::move(handler)});
    return token;
  }

  // False when no handler holds that token (it was removed already).
  bool Remove(Token token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->token == token) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  // True when a handler reported the event as handled.
  bool Dispatch(Arg arg) const {
    // A handler may add or remove handlers of this list; the call goes on over the list as
    // it stood when the event arrived.
    const std::vector<Entry> snapshot = entries_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      if (it->handler(arg)) return true;
    }
    return false;
  }

  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    Token token;
    Handler handler;
  };
  std::vector<Entry> entries_;
  Token lastToken_ = 0;
};

}  // namespace vantrel::kit
