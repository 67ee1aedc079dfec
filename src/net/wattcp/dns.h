// The stack's name look-up: DNS queries (A records, recursion desired) over UDP to the
// configured name servers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wattcp {

// A query for name with this id; its length, 0 when the name does not fit a query.
int BuildDnsQuery(const char* name, uint16_t id, uint8_t* out, int size);
// A reply's first A record when it answers the query with this id: true with *address set.
// *failed is set when the server answered without an address (no such name, refused, another
// error, or no A record): asking it again is of no use.
bool ParseDnsReply(const uint8_t* message, size_t length, uint16_t id, uint32_t* address,
                   bool* failed);

// The whole look-up of a host name: the DOMAINSLIST candidates in order, each asked of the
// name servers in list order, a server that failed to answer skipped for the rest of the
// look-up, within DOMAINTO (0: four times SOCKDELAY). 0 when it found nothing or no name
// server is configured.
uint32_t LookUpName(const char* name);

}  // namespace wattcp
