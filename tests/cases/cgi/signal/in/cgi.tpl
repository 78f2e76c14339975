[= tembrel5 template =]
<p>Hello [= name =]</p>[=
(kill (getpid) SIGTERM) =]
<p>never</p>
