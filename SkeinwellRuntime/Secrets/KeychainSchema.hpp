#pragma once

#include <memory>
#include <string>

#include <libsecret/secret.h>

namespace skeinwell {

// How the keyring items of this application are described to the Secret
// Service: the schema "com.skeinwell.Tavrin" with the string attributes
// "service" (the application id) and "account". Shared by the wrapper and
// by tests that look at the items as another client would.
const SecretSchema& keychainSchema();

struct KeychainHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using KeychainAttributes = std::unique_ptr<GHashTable, KeychainHashTableUnref>;

// The attributes that find this application's item of `account`. The table
// borrows the text: `account` must outlive it.
KeychainAttributes keychainQuery(const std::string& account);

} // namespace skeinwell
