[= tembrel5 template =]
first=[=first=] after=[=after=]
