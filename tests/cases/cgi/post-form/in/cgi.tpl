[= tembrel5 template =]
Content-Type: text/plain

user=[= user =]
quote=[= (c-string (get "quote")) =]
text=[= (c-string (get "text")) =]
