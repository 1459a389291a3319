#pragma once
// Reading result rows into typed rows, and the check of a write's column values before any SQL
// is built.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/rows.h"
#include "domain/sql_value.h"

namespace kestrava {

// A read that cannot produce its row: a NULL or missing value in a column that may not be null,
// or a value that does not convert to the column's kind. Enumeration texts that name no value
// fail with std::invalid_argument ("No enum value with that name"), instants too far from the
// epoch with std::range_error.
class RowReadError : public std::runtime_error {
 public:
  RowReadError(std::string column, const std::string& message)
      : std::runtime_error(message), column_(std::move(column)) {}
  const std::string& column() const { return column_; }

 private:
  std::string column_;
};

// Reads the whole row of type R from `row`, every column under tablePrefix + "." + its SQL name
// when a prefix is given (an empty prefix still adds the "."). No partly filled row is made.
// Defined for the seventeen row types, from their column declarations.
template <typename R>
R readRow(const ResultRow& row, const std::optional<std::string>& tablePrefix = std::nullopt);

enum class ValidationReason { missing, null };

struct ValidationFailure {
  std::string column;  // report name: the field name ("nameMl", "tableName$")
  ValidationReason reason;
  friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

// Failures only, at most one per column, in column order; valid when empty.
class ValidationResult {
 public:
  bool isValid() const { return failures_.empty(); }
  const std::vector<ValidationFailure>& failures() const { return failures_; }
  void add(std::string column, ValidationReason reason) { failures_.push_back({std::move(column), reason}); }
  friend bool operator==(const ValidationResult&, const ValidationResult&) = default;

 private:
  std::vector<ValidationFailure> failures_;
};

std::string_view reasonText(ValidationReason r);

// A write refused before any SQL was built. The message names the refused value by its text form
// and gives each failure on its own line.
class InvalidDataError : public std::invalid_argument {
 public:
  InvalidDataError(const std::string& valueText, ValidationResult result);
  const ValidationResult& result() const { return result_; }

 private:
  ValidationResult result_;
};

// Throws InvalidDataError unless `result` is valid.
void ensureValid(const ValidationResult& result, const std::string& valueText);

}  // namespace kestrava
