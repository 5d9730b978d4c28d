#include "probe/env.h"

#include <string>

#include "probe/directive.h"

namespace probe {

std::string require_env_text(const char* name) {
  EnvText value = read_env_text(name);
  switch (value.state) {
    case EnvText::State::kSet:
      return std::move(value.utf8);
    case EnvText::State::kNotSet:
      fail_build(std::string("reading ") + name, "not set");
    case EnvText::State::kNotUnicode:
      break;
  }
  fail_build(std::string("reading ") + name, "not valid Unicode text");
}

}  // namespace probe
