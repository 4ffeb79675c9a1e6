/*
 * Builds the parameters under the chain's name and sets their folder before the saved record is
 * read in.
 */
#include "ParameterRecord.h"

#include "MCParameters.h"
#include "mystream.h"

std::unique_ptr<MCParameters> ReadParameterRecord(const std::string& chainFiles, const std::string& path) {
  auto param = std::make_unique<MCParameters>(chainFiles);
  param->SetPath(path);
  icstream is(chainFiles, "param");
  is >> *param;
  is >> CLOSE;
  return param;
}
