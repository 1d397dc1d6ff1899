#pragma once

#include <string>
#include <vector>

// Recognised text of ordinary work screens that hold nothing to mask:
// prose, code, numbers, times, versions, architectures, web addresses
// without credentials, tables, shell prompts and words that merely start
// like a key. Redaction must leave every one as it is.
namespace skeinwell::fixtures {

inline const std::vector<std::string>& ordinaryScreens()
{
    static const std::vector<std::string> screens = {
        // Prose and business records.
        "Hi Mara,\nthanks for the call. Let's meet Tuesday at 10am in room 4B.\nBest, Omar",
        "Deal 2024-118 \xE2\x80\x93 M\xC3\xBCller GmbH, Stra\xC3\x9F" "e 12, Stage: Proposal, Amount 4,200.00 EUR",
        "| Customer | Plan | Seats | Renewal |\n| Northwind | Pro v2 | 25 | 2025-03-01 |\n| Contoso | Team | 8 | Q3 |",
        "Order SK-2024-0118 shipped. Ask-me-anything session moved to 3pm. Key points: scope, budget.",
        "Primary key and foreign key constraints are explained in chapter 7. The secret to good reviews is focus.",
        "Standup @ 5 pm, ping @here and @omar. Call me. Thanks.",
        "Invoice 2024-118 due 14.01. Total 1 234,56 \xE2\x82\xAC incl. VAT 19%",
        // Code and build output.
        "def parse(key, value):\n    return {key: value}\n\nfor token in tokens:\n    print(token)",
        "const total = items.reduce((sum, item) => sum + item.price, 0);\nif (a == b && c::d) return;",
        "pip install scikit-learn sk-learn numpy==1.26.4\nuv pip install torch --index-url https://download.pytorch.org/whl/cu121",
        "gcc -O2 -march=x86_64 -o build/app main.c\nlinux-image-6.1.0-18-amd64 (6.1.76-1) x86_64 aarch64",
        "cmake --build build/test -j 4 --target SkeinwellCoreTests\n[ 42%] Building CXX object src/CMakeFiles/core.dir/a.cpp.o",
        "git checkout -b feature/desk-booking && git push origin HEAD\nVersion 2.4.1-rc3 (build 20240611)",
        "pk_id = models.AutoField(primary_key=True)",
        // Web addresses without credentials.
        "https://example.com/docs/v2/install?page=2&lang=en#setup\nhttp://localhost:8080/api/v1/items/42",
        "See https://github.com/northwind/desk-tools/pull/118 and https://git.example.com/repo.git",
        // Shell prompts.
        "mara@build-01:~/src/tavrin$ make test\nroot@nas:/etc# systemctl restart nginx\n[omar@devbox ~]$ ls -la",
        "(venv) user@host:~$ python manage.py runserver",
    };
    return screens;
}

} // namespace skeinwell::fixtures
