user_pref("network.proxy.http", "proxy.example");
user_pref("network.proxy.http_port", 8080);
user_pref("network.proxy.no_proxies_on", "a, b,c");
user_pref("network.proxy.type", 1);
