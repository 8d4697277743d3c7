// return_look.cpp - the quick look at a return's head, and its inspection
// by the export doctor.  See return_look.h.
#include "return_look.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli.h"
#include "doctor.h"
#include "safe_file.h"

namespace vora_batch {

namespace {

constexpr size_t kBlock = size_t{1} << 18; // bytes of the head read at once
constexpr size_t kHeadLines = 200;         // lines of the head looked at

// The lines of the head that the block holds whole (a line end after each),
// or every line when the block is the whole file.
std::vector<std::string_view> head_lines(std::string_view block, bool whole) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < block.size() && lines.size() < kHeadLines) {
    const size_t lf = block.find('\n', at);
    if (lf == std::string_view::npos && !whole)
      break;
    std::string_view line = block.substr(at, lf == std::string_view::npos ? lf : lf - at);
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    at = lf == std::string_view::npos ? block.size() : lf + 1;
  }
  return lines;
}

} // namespace

bool look_at_return(const std::string &path, ReturnLook &look, std::string &problem) {
  if (!vora_cli::is_regular_input(path, problem))
    return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  // The head block, then the rest in blocks of the same size, whose line
  // feeds are counted.
  auto read_full = [fd](char *to, size_t size, size_t &got) {
    got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, to + got, size - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      if (n == 0)
        break;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  unsigned long lines = 0;
  char last = '\n';
  auto count = [&](std::string_view piece) {
    for (size_t at = 0; (at = piece.find('\n', at)) != std::string_view::npos; ++at)
      ++lines;
    if (!piece.empty())
      last = piece.back();
  };
  std::string block(kBlock, '\0');
  size_t got = 0;
  bool ok = read_full(block.data(), kBlock, got);
  block.resize(got);
  count(block);
  if (ok && got == kBlock) {
    std::string rest(kBlock, '\0');
    for (size_t n = kBlock; ok && n == kBlock;) {
      ok = read_full(rest.data(), kBlock, n);
      count(std::string_view(rest.data(), n));
    }
  }
  ::close(fd);
  if (!ok) {
    problem = path + ": cannot be read";
    return false;
  }
  lines += last != '\n' ? 1 : 0;
  const std::vector<std::string_view> head = head_lines(block, got < kBlock);

  // The format: tabs on most lines, else commas, else fixed-length lines.
  size_t tabs = 0, commas = 0;
  for (std::string_view l : head) {
    tabs += l.find('\t') != std::string_view::npos;
    commas += l.find(',') != std::string_view::npos;
  }
  const char separator = tabs * 2 > head.size() ? '\t' : commas * 2 > head.size() ? ',' : '\0';
  // The record: the one whose RECID codes (its own and its variants) most
  // lines carry.
  const vora_cli::KitRecord &contract_record = vora_cli::kit_record(vora_cli::KitKind::contract);
  const vora_cli::KitRecord &person_record = vora_cli::kit_record(vora_cli::KitKind::person);
  // RECID leads both records.
  const vora_cli::FieldPlace recid_place = vora_cli::field_place(contract_record, "RECID");
  auto field_of = [&](std::string_view l, const vora_cli::FieldPlace &place) {
    if (separator != '\0')
      return vora_doctor::cut_field(l, separator, place.index);
    return place.column < static_cast<int>(l.size())
               ? l.substr(static_cast<size_t>(place.column), static_cast<size_t>(place.width))
               : std::string_view();
  };
  size_t contract = 0, person = 0;
  for (std::string_view l : head) {
    const vora_cli::KitRecord *r = vora_cli::record_of_recid(field_of(l, recid_place));
    contract += r == &contract_record;
    person += r == &person_record;
  }
  look.record = contract + person == 0 ? nullptr
                : contract >= person   ? &contract_record
                                       : &person_record;
  look.format_switch = separator == '\t' ? "-tt" : separator == ',' ? "" : "-tf";
  look.institution.clear();
  const vora_cli::KitRecord &shape = look.record != nullptr ? *look.record : contract_record;
  if (!head.empty())
    look.institution =
        std::string(field_of(head.front(), vora_cli::field_place(shape, shape.institution_field)));
  look.lines = lines;
  return true;
}

bool inspect_findings(const std::string &path, std::vector<std::string> &findings,
                      std::string &fix_command, std::string &problem) {
  // The doctor reads with line scanners of its own and loads the kit's
  // lists once under its own lock: inspections run side by side.
  vora_doctor::InspectOptions options;
  options.lists_dir = vora_cli::kit_lists_dir();
  vora_doctor::Inspection found;
  if (!vora_doctor::inspect_file(path, options, found, problem))
    return false;
  findings.clear();
  for (const vora_doctor::Finding &f : found.findings) {
    if (f.severity == vora_doctor::Severity::stop)
      findings.push_back(f.message);
  }
  fix_command = findings.empty() ? std::string() : found.fix_command;
  return true;
}

} // namespace vora_batch
