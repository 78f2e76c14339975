[= tembrel5 template =]
a=[=a=] p=[=p=] l=[=l=] b=[=b=] g=[=g=]
