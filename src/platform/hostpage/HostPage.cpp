#include "hostpage/HostPage.h"

namespace hostpage {

namespace {
HostPage *g_page = nullptr;
}

HostPage::~HostPage()
{
    if (g_page == this)
        g_page = nullptr;
}

HostPage *HostPage::current() { return g_page; }

void HostPage::install(HostPage *page) { g_page = page; }

QVariant HostPage::callIfAvailable(const QString &function, const QVariantList &args)
{
    if (!g_page)
        return {};
    return g_page->call(function, args);
}

} // namespace hostpage
