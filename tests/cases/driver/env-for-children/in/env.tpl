{{ tembrel5 template }}
LC_ALL={{ (getenv "LC_ALL") }}
marker={{ (getenv "__tembrel__") }}
GC_MARKERS={{ (getenv "GC_MARKERS") }}
FROM_DEFINE={{ (getenv "FROM_DEFINE") }}
BARE={{ (getenv "BARE") }}
